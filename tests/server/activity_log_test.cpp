// SPDX-License-Identifier: MIT
#include "server/activity_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/testing/recording_command_runner.h"
#include "server/clock_texts.h"
#include "server/request_handling.h"
#include "server/server_config.h"
#include "server/server_loop.h"
#include "server/status_screen.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ServerRig;
using test::Trimmed;
using test::WriteFile;

// Checks the server's activity log: the layout of its lines, the bytes that reach the file, and
// what happens when the file is missing, held by another program or cannot be written. FitField
// and RequestLineText are tested as plain text; the other tests drive a whole Server on scratch
// drives with a clock the test sets. OpenLogFile starts the log and writes the start line,
// OpenLogForAppend takes it up again later, and the Log steps add their lines to it. Waiting moves
// the test clock, so pauses, bells and time stamps can be compared exactly.
TEST(FitField, CutsPadsAndRightAligns) {
  struct Case {
    std::string text;
    std::size_t width;
    FieldAlignment alignment;
    std::string expected;
  };
  // Left-aligned text is padded or cut to exactly the width. Right-aligned text is only padded, so
  // for a size the width is a least and not a limit.
  const Case cases[] = {
      {"THIRD LINE TEXT", 20, FieldAlignment::kLeft, "THIRD LINE TEXT     "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", 20, FieldAlignment::kLeft, "ABCDEFGHIJKLMNOPQRST"},
      {"", 20, FieldAlignment::kLeft, std::string(20, ' ')},
      {"GAMES01.ZIP", 12, FieldAlignment::kLeft, "GAMES01.ZIP "},
      {"1048576", 8, FieldAlignment::kRight, " 1048576"},
      {"12345678", 8, FieldAlignment::kRight, "12345678"},
      // 100,000,000 bytes and more: the whole number, the field grows.
      {"123456789", 8, FieldAlignment::kRight, "123456789"},
      {"", 8, FieldAlignment::kRight, std::string(8, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(FitField(c.text, c.width, c.alignment), c.expected);
  }
}

TEST(RequestLineText, PutsEachFieldInItsColumns) {
  RecordingCommandRunner runner;
  ServerRig rig(runner);
  Server& server = rig.server;
  server.clock.StampText = "10:42:17:35";
  server.request.RequestName = "LAN00003.REQ";
  // This text of 31 characters and the name of 17 below are both too long on purpose: they must be
  // cut to 20 and 12 so that the columns behind them stay in place.
  server.request.ThirdLine = "A THIRD LINE LONGER THAN TWENTY";
  server.request.DestinationName = "AVERYLONGNAME.ZIP";
  server.request.SourceSizeText = "1048576";
  const std::string line = RequestLineText(server);
  // The widths add up to 6 + 11 + 1 + 12 + 2 + 20 + 1 + 12 + 1 + 8 = 74. This is an ASSERT because
  // the column checks below index into the line.
  ASSERT_EQ(line.size(), 74u);
  // Columns counted from 1, as the log's readers count them.
  auto columns = [&](std::size_t first, std::size_t last) {
    // Both ends are included: columns 7 to 17 become substr(6, 11).
    return line.substr(first - 1, last - first + 1);
  };
  EXPECT_EQ(columns(1, 6), "REQ @ ");
  EXPECT_EQ(columns(7, 17), "10:42:17:35");
  EXPECT_EQ(columns(19, 30), "LAN00003.REQ");
  EXPECT_EQ(columns(31, 32), "  ");
  EXPECT_EQ(columns(33, 52), "A THIRD LINE LONGER ");
  EXPECT_EQ(columns(54, 65), "AVERYLONGNAM");
  EXPECT_EQ(columns(67, 74), " 1048576");
  // Counted from 0 here: these are columns 18, 53 and 66, the single blanks between fields.
  EXPECT_EQ(line[17], ' ');
  EXPECT_EQ(line[52], ' ');
  EXPECT_EQ(line[65], ' ');
}

// A server on the site's drives: C: for the nodes, the requests and the log, E: for
// the CD-ROM.
class ActivityLogTest : public test::DrivesFixture {
 protected:
  ActivityLogTest() : runner_(true), rig_(runner_) {}

  // Back to a server that has not logged yet.
  void ForgetLog() {
    // Resets only the server's state, so that a loop can start logging again within one test. The
    // log file on the disc stays; a test that wants it gone removes it itself.
    LogState& log = rig_.server.log;
    if (log.file.IsOpen()) log.file.Close();
    log.LoggingOn = false;
    log.LogPath.Clear();
    log.LogBaseName.Clear();
  }
  void StartLogging() {
    // The clock is set first because the start line carries its reading. The log is closed again
    // at the end, so a test can then hold, move or read the file.
    rig_.SetClock(1996, 6, 14, 9, 15, 2);
    OpenLogFile(rig_.server, "C:\\LOGS\\ACTIVITY.LOG");
    CloseLog(rig_.server);
  }

  // Must stay declared before rig_, which is constructed with a reference to it: members are built
  // in this order and destroyed in the reverse one.
  RecordingCommandRunner runner_;
  ServerRig rig_;
};

TEST_F(ActivityLogTest, WorkedExampleByteForByte) {
  Server& server = rig_.server;
  // The log of an earlier run has to survive byte for byte in front of the new lines.
  const std::string earlier =
      "          ** TARNOREQ Scan Terminated: 06/13/1996 @ 23:00:00 **\r\n\r\n";
  WriteFile(LogFile(), earlier);
  WriteFile(dir_ / "TARNOREQ.CFG",
            "REQS C:\\REQUESTS\\\r\nLOGS C:\\LOGS\\ACTIVITY.LOG\r\nSCAN 5\r\n");
  WriteFile(dir_ / "e/FILES/GAMES01.ZIP", std::string(1048576, 'g'));

  // Start-up at 09:15:02: the clock, the configuration with its LOGS line, the first
  // date block once the screen stands.
  rig_.SetClock(1996, 6, 14, 9, 15, 2);
  ReadStartUpConfiguration(server);
  // The LOGS line of the configuration has switched logging on. Without that the later steps would
  // write nothing, so the test stops here.
  ASSERT_TRUE(server.log.LoggingOn);
  LogDateBlock(server);

  // 10:42:17.35: a request is served.
  WriteFile(Request("LAN00003.REQ"),
            "COPY E:\\FILES\\GAMES01.ZIP C:\\NODE1\\GAMES01.ZIP\r\nNODE 1\r\nTHIRD LINE TEXT\r\n");
  rig_.SetTime(10, 42, 17, 35);
  ScanRequests(server);
  EXPECT_TRUE(fs::exists(dir_ / "c/NODE1/GAMES01.ZIP"));

  // A request held by its node through all ten attempts, which end at 10:50:03.12.
  WriteFile(Request("LAN00004.REQ"), "COPY E:\\FILES\\GAMES01.ZIP C:\\NODE1\\G2.ZIP\r\n\r\n\r\n");
  {
    // Keeps the request open while the server tries to take it; the end of the block closes it
    // again.
    TextFile holder;
    ASSERT_EQ(holder.OpenAppend(Request("LAN00004.REQ")), 0);
    // The attempts move the clock on by ten seconds, from 10:49:53.12 to 10:50:03.12, so the error
    // line below shows the time after the last attempt and not the first.
    rig_.SetTime(10, 49, 53, 12);
    ScanRequests(server);
  }
  ASSERT_TRUE(fs::exists(Request("LAN00004.REQ")));
  std::filesystem::remove(Request("LAN00004.REQ"));  // the node gave up

  // 11:02:44.90: the source's directory is not on the CD-ROM (error 3).
  WriteFile(Request("LAN00005.REQ"), "COPY E:\\NOSUCH\\FILE.ZIP C:\\NODE1\\FILE.ZIP\r\n\r\n\r\n");
  rig_.SetTime(11, 2, 44, 90);
  ScanRequests(server);

  // The next day's first pass.
  rig_.clock.Set(1996, 6, 15, 0, 0, 4);
  // The stamps in the log come from the server's own reading of the clock, so it is refreshed
  // before the date block is written, and again before the end block.
  RefreshClock(server);
  OpenLogForAppend(server);
  LogDateBlock(server);

  // ESC at 18:40:11.
  rig_.clock.Set(1996, 6, 15, 18, 40, 11);
  RefreshClock(server);
  LogEndBlock(server);

  // A date block is a blank line, the date and another blank line, and the end block begins and
  // ends with a blank line. That is why two blank lines stand between the last date and the end
  // line.
  const std::string expected =
      "          ** TARNOREQ File Scan Start: 06/14/1996 @ 09:15:02 **\r\n"
      "\r\n"
      "Date: 06/14/1996\r\n"
      "\r\n"
      "REQ @ 10:42:17:35 LAN00003.REQ  THIRD LINE TEXT      GAMES01.ZIP   1048576\r\n"
      "REQ Error -> 10:50:03:12 LAN00004.REQ\r\n"
      "ERR - DOS Error 3  Accessing Drive E:\r\n"
      "\r\n"
      "Date: 06/15/1996\r\n"
      "\r\n"
      "\r\n"
      "          ** TARNOREQ Scan Terminated: 06/15/1996 @ 18:40:11 **\r\n"
      "\r\n";
  EXPECT_EQ(ReadFile(LogFile()), earlier + expected);
  EXPECT_FALSE(server.log.file.IsOpen());
  // The REQ line also heads the activity window.
  EXPECT_EQ(server.ActivityLines[0],
            "REQ @ 10:42:17:35 LAN00003.REQ  THIRD LINE TEXT      GAMES01.ZIP   1048576");
  // The two errors logged after the request took no place at the head of the window.
  EXPECT_TRUE(server.ActivityLines[1].Empty());
}

TEST_F(ActivityLogTest, OpenLogFileCreatesOrContinuesTheLog) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // nullopt: no such file
    std::string kept;
  };
  const std::string tail200(200, 'x');
  // An end mark (0x1A) counts only within the last 128 bytes: there the log is cut at the first
  // mark, and both marks and JUNK go. With 200 characters behind it, the mark lies outside that
  // range and stays as ordinary content.
  const Case cases[] = {
      {"missing", std::nullopt, ""},
      {"existing", std::string("OLD\r\n"), "OLD\r\n"},
      {"end mark in the last 128 bytes", std::string("OLD\r\n\x1A\x1AJUNK"), "OLD\r\n"},
      {"end mark before the last 128 bytes", "\x1A" + tail200, "\x1A" + tail200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(LogFile());
    if (c.before) WriteFile(LogFile(), *c.before);
    ForgetLog();
    StartLogging();
    EXPECT_TRUE(rig_.server.log.LoggingOn);
    EXPECT_EQ(rig_.server.log.LogBaseName, "ACTIVITY.LOG");
    EXPECT_EQ(ReadFile(LogFile()),
              c.kept + "          ** TARNOREQ File Scan Start: 06/14/1996 @ 09:15:02 **\r\n");
  }
  // None of the cases is a wait: even the missing log is created at once.
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 0);
}

TEST_F(ActivityLogTest, OpenLogFileWaitsForAHeldLogInsteadOfEmptyingIt) {
  WriteFile(LogFile(), "YESTERDAY\r\n");
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(LogFile()), 0);
  // The callback gets the total time paused so far, in milliseconds. Letting go at 2000 means that
  // two tries fail, with one bell and one second each, and the next one succeeds.
  rig_.clock.onPause = [&](std::int64_t paused) {
    if (paused == 2000) holder.reset();
  };
  StartLogging();
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 2000);
  EXPECT_EQ(rig_.Bells(), 2);
  EXPECT_EQ(Trimmed(rig_.Row(3)), "   * File ACTIVITY.LOG busy in Directory! *");
  // The start line carries the clock read before the configuration, and the wait
  // leaves that reading alone: start-up arms the day and the events from it.
  EXPECT_EQ(ReadFile(LogFile()),
            "YESTERDAY\r\n          ** TARNOREQ File Scan Start: 06/14/1996 @ 09:15:02 **\r\n");
  EXPECT_EQ(rig_.server.clock.StampText.Str(), "09:15:02:00");
}

// A log held for 45 seconds: the sysop hears of it once, at 30 seconds, and when it
// ends; the screen keeps its busy status with the bell every second.
// A delivery of 2,000,000,000 bytes: the log has the line whole; the window, one
// column short of it, shortens the caller's field, so the size is seen whole.
TEST_F(ActivityLogTest, TheWindowShowsASizeOfTenDigitsWhole) {
  StartLogging();
  Server& server = rig_.server;
  DrawServerScreen(server);
  OpenLogForAppend(server);
  server.request.RequestName = "LAN00001.REQ";
  server.request.ThirdLine = "A CALLER OF TWENTY C";
  server.request.DestinationName = "BIG.ISO";
  // The normal line has 74 characters for a size of up to eight digits. Nine digits make 75, which
  // just fills the window; ten make 76, one too many.
  for (const char* size : {"200000000", "2000000000"}) {
    SCOPED_TRACE(size);
    server.request.SourceSizeText = size;
    LogRequestLine(server);
    const std::string row = rig_.Row(7);
    // The last digit must stand at index 77, right before the edge character, whatever the length
    // of the size: nine digits start at 69 and ten at 68.
    EXPECT_EQ(row.substr(78 - std::string(size).size(), std::string(size).size() + 1),
              std::string(size) + "\xBA")
        << row;
  }
  // The caller's field starts at index 35 and has given up its twentieth character, the C. The
  // second blank at the end is the separator before the file name.
  EXPECT_EQ(rig_.Row(7).substr(35, 20), "A CALLER OF TWENTY  ");
  CloseLog(server);
  const std::string log = ReadFile(LogFile());
  EXPECT_NE(log.find("LAN00001.REQ  A CALLER OF TWENTY C BIG.ISO      2000000000\r\n"),
            std::string::npos)
      << log;
}

TEST_F(ActivityLogTest, ALogBusyForLongIsAStallSaidOnceAndWhenItEnds) {
  StartLogging();
  rig_.server.reports.hold = true;  // the lines for standard error, kept for the test
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(LogFile()), 0);
  std::vector<std::size_t> said_at;
  rig_.clock.onPause = [&](std::int64_t paused) {
    // Notes the second at which a report is first seen. The try after 30 pauses makes the report
    // and the callback looks during the next pause, hence 31.
    if (said_at.size() < rig_.server.reports.held.size()) said_at.push_back(paused / 1000);
    if (paused == 45000) holder.reset();
  };
  OpenLogForAppend(rig_.server);
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 45000);
  // The bell rings at every pause, while the report of the stall is made only once.
  EXPECT_EQ(rig_.Bells(), 45);
  const std::vector<HeldReport>& held = rig_.server.reports.held;
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].priority, LinePriority::kWarning);
  EXPECT_NE(held[0].line.find("waiting for the log "), std::string::npos) << held[0].line;
  EXPECT_NE(held[0].line.find("ACTIVITY.LOG, busy or missing for 30 seconds: nothing is served"),
            std::string::npos)
      << held[0].line;
  EXPECT_EQ(said_at.front(), 31u) << "said with the try at 30 seconds, seen at the next pause";
  EXPECT_EQ(held[1].priority, LinePriority::kPlain);
  EXPECT_NE(held[1].line.find("waited 45 seconds for the log "), std::string::npos) << held[1].line;
  CloseLog(rig_.server);
}

TEST_F(ActivityLogTest, HeldLogAtStartUpAcrossMidnightStillStartsTheNewDay) {
  WriteFile(LogFile(), "YESTERDAY\r\n");
  WriteFile(dir_ / "TARNOREQ.CFG", "LOGS C:\\LOGS\\ACTIVITY.LOG\r\nSCAN 2\r\n");
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(LogFile()), 0);
  // The start-up pause brings the clock to 23:59:58; the log is free at 00:00:01.
  rig_.clock.Set(1996, 6, 14, 23, 59, 57);
  // The total includes the start-up pause: 1000 ms to reach 23:59:58, then 3000 ms of waiting for
  // the log.
  rig_.clock.onPause = [&](std::int64_t paused) {
    if (paused == 4000) holder.reset();
  };
  // Queued before the server runs, since RunServer returns here only once it has read this key.
  rig_.keys.Press(kKeyEscape);  // seen by the first wait
  EXPECT_EQ(RunServer(rig_.server), 0);
  // The start line and the first date block keep the reading of 23:59:58, although the log came
  // free after midnight. Because the server still holds the 14th as its day, it notices the change
  // and writes the block for the 15th as well.
  EXPECT_EQ(ReadFile(LogFile()),
            "YESTERDAY\r\n"
            "          ** TARNOREQ File Scan Start: 06/14/1996 @ 23:59:58 **\r\n"
            "\r\nDate: 06/14/1996\r\n\r\n"
            "\r\nDate: 06/15/1996\r\n\r\n"
            "\r\n          ** TARNOREQ Scan Terminated: 06/15/1996 @ 00:00:03 **\r\n\r\n");
}

TEST_F(ActivityLogTest, OpenLogFileThatCannotCreateIsARunTimeError) {
  try {
    OpenLogFile(rig_.server, "C:\\NOSUCH\\ACTIVITY.LOG");
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 3);
  }
  // A log that could not be created must not leave logging switched on.
  EXPECT_FALSE(rig_.server.log.LoggingOn);
}

TEST_F(ActivityLogTest, BusyOrMissingLogIsWaitedForEverySecondAndLosesNoLine) {
  enum class Away { kHeld, kRemoved };
  // At start-up a missing log is created, but OpenLogForAppend waits for it to come back, just as
  // it waits for a held one.
  for (const Away away : {Away::kHeld, Away::kRemoved}) {
    SCOPED_TRACE(away == Away::kHeld ? "held by another program" : "removed for a while");
    std::filesystem::remove(LogFile());
    ForgetLog();
    StartLogging();
    const std::string before = ReadFile(LogFile());
    const int bellsBefore = rig_.Bells();
    // Bells and paused time run on through both rounds, so each round compares differences from
    // these starting values.
    const std::int64_t pausedBefore = rig_.clock.PausedMilliseconds();

    auto holder = std::make_unique<TextFile>();
    if (away == Away::kHeld) {
      ASSERT_EQ(holder->OpenAppend(LogFile()), 0);
    } else {
      std::filesystem::rename(LogFile(), LogFile() + ".away");
    }
    std::vector<std::string> rows;
    rig_.clock.onPause = [&](std::int64_t paused) {
      rows.push_back(Trimmed(rig_.Row(3)));
      if (paused - pausedBefore < 3000) return;
      if (away == Away::kHeld) {
        holder.reset();
      } else if (fs::exists(LogFile() + ".away")) {
        std::filesystem::rename(LogFile() + ".away", LogFile());
      }
    };
    // Leaves an older status on row 3, which the wait must clear: the first pause sees the row
    // empty, and the busy text stands there from the second one on.
    rig_.console.GotoXY(2, 3);
    rig_.console.Write("  * Waiting for SOMETHING.ZIP File Transfer *");
    rig_.server.request.RequestName = "LAN00001.REQ";
    rig_.SetTime(12, 0, 0, 50);

    OpenLogForAppend(rig_.server);
    LogRequestError(rig_.server);
    CloseLog(rig_.server);
    // The callback refers to rows and holder, which end with this round, so it must not outlive
    // them.
    rig_.clock.onPause = nullptr;

    EXPECT_EQ(rig_.clock.PausedMilliseconds() - pausedBefore, 3000);
    EXPECT_EQ(rig_.Bells() - bellsBefore, 3);
    const std::string busy = "   * File ACTIVITY.LOG busy in Directory! *";
    EXPECT_EQ(rows, (std::vector<std::string>{"", busy, busy}));
    // The line carries the time after the wait.
    EXPECT_EQ(ReadFile(LogFile()), before + "REQ Error -> 12:00:03:50 LAN00001.REQ\r\n");
  }
}

TEST_F(ActivityLogTest, LineThatCannotBeWrittenEndsTheServerWithDiskWriteError) {
  // A full device: the first line that cannot go out ends the server, no busy wait.
  Server& server = rig_.server;
  // On Linux this device opens normally and fails each write as a full disc does. The log state is
  // then filled in by hand, as if OpenLogFile had set it.
  if (server.log.file.OpenAppend("/dev/full") != 0) GTEST_SKIP() << "needs a writable /dev/full";
  server.log.LoggingOn = true;
  server.log.LogPath = "/dev/full";
  server.log.LogBaseName = "FULL";
  try {
    LogDateBlock(server);
    ADD_FAILURE() << "the date block was taken as written";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), dos_error::kDiskWrite);
    EXPECT_NE(error.What().find("/dev/full"), std::string::npos) << error.What();
  }
  EXPECT_FALSE(server.log.file.IsOpen());
  // A failed write must not be taken for a busy log: there is no pause and no bell.
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 0);
  EXPECT_EQ(rig_.Bells(), 0);
}

TEST_F(ActivityLogTest, StepsWriteNothingWhileLoggingIsOff) {
  Server& server = rig_.server;
  // With a usable path set, only the logging switch can be what keeps the steps below from
  // writing.
  server.log.LogPath = "C:\\LOGS\\ACTIVITY.LOG";
  OpenLogForAppend(server);
  LogDateBlock(server);
  LogRequestLine(server);
  LogRequestError(server);
  LogDriveError(server, 3);
  LogEndBlock(server);
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_TRUE(server.ActivityLines[0].Empty());
}

}  // namespace
}  // namespace tarno
