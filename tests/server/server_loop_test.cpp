// SPDX-License-Identifier: MIT
#include "server/server_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/system/run_time_error.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fake_directory_watch.h"
#include "server/configured_paths.h"
#include "server/request_handling.h"
#include "server/server_config.h"
#include "server/status_screen.h"
#include "support/child_process.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::ReadFile;
using test::WriteFile;

std::string TimeOf(FakeClock& clock) {
  const ClockTime t = clock.GetTime();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
  return text;
}

class ServerLoopTest : public test::ServerFixture {
 protected:
  void Config(std::initializer_list<const char*> lines) {
    WriteFile(dir.Path() / "TARNOREQ.CFG", Crlf(lines));
  }
  // A source file and a request for it, as a node writes it; drive C: is the test's
  // directory.
  void DropRequest(const char* name = "LAN00001.REQ") {
    fs::create_directories(dir.Path() / "CD");
    fs::create_directories(dir.Path() / "NODE");
    WriteFile(dir.Path() / "CD" / "GAME.ZIP", "game bytes");
    WriteFile(dir.Path() / "REQ" / name,
              Crlf({"COPY C:\\CD\\GAME.ZIP C:\\NODE\\GAME.ZIP", "second", "THIRD LINE"}));
  }
  void SetUp() override { fs::create_directories(dir.Path() / "REQ"); }
  test::DriveMapping driveC_{'C', dir.Path().string()};
};

TEST_F(ServerLoopTest, EscDuringALongWaitFinishesTheWaitAndThePass) {
  Config({"REQS REQ", "SCAN 60", "LOGS ACT.LOG"});
  test::TimedCommandRunner copying(clock, true);  // the copy is really made
  Server server(console, copying, none);
  clock.SetTime(9, 59, 59);  // the start-up pause brings it to 10:00:00
  keys.At(10, 0, 10, [this] {
    DropRequest();
    keys.Press(kKeyEscape);
  });
  EXPECT_EQ(RunServer(server), 0);
  // The whole minute was waited, then the request of that pass was served.
  EXPECT_EQ(copying.Asked(), std::vector<AskedCommand>{
                                 AskedCommand::Copy("C:\\CD\\GAME.ZIP", "C:\\NODE\\GAME.TMP")});
  EXPECT_EQ(copying.Times(), std::vector<std::string>{"10:01:00"});
  EXPECT_EQ(ReadFile(dir.Path() / "NODE" / "GAME.ZIP"), "game bytes");
  EXPECT_FALSE(fs::exists(dir.Path() / "REQ" / "LAN00001.REQ"));
  const std::string log = ReadFile(dir.Path() / "ACT.LOG");
  EXPECT_NE(log.find("REQ @ 10:01:00:00 LAN00001.REQ  THIRD LINE"), std::string::npos) << log;
  EXPECT_NE(
      log.find("\r\n\r\n          ** TARNOREQ Scan Terminated: 06/14/1996 @ 10:01:00 **\r\n\r\n"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.size() - log.rfind("Terminated"),
            std::string("Terminated: 06/14/1996 @ 10:01:00 **\r\n\r\n").size());
  // The terminal's own screen and cursor are back.
  EXPECT_TRUE(Screen().CursorVisible());
}

TEST_F(ServerLoopTest, WaitAcrossMidnightRestartsFromSecondZero) {
  Config({"SCAN 2"});
  Server& server = S();
  server.config.ScanSeconds = 2;
  clock.SetTime(23, 59, 59);
  WaitScanInterval(server);
  EXPECT_EQ(clock.GetDate().day, 15);
  EXPECT_EQ(TimeOf(clock), "00:00:02.00");
  // The pass sees the values of the wait's start.
  EXPECT_EQ(server.clock.NowSeconds, 86399);
  EXPECT_EQ(server.clock.DateText.Str(), "06/14/1996");
}

// A wait of a whole day ends at the time of day it began, on the next day: the time
// of day never reaches start + 86400.
TEST_F(ServerLoopTest, AWaitOfADayEndsTheNextDay) {
  Server& server = S();
  for (const char* start : {"10:00:00", "00:00:00", "23:59:59"}) {
    SCOPED_TRACE(start);
    server.config.ScanSeconds = 86400;
    clock.Set(1996, 6, 14, std::stoi(start), std::stoi(start + 3), std::stoi(start + 6));
    WaitScanInterval(server);
    EXPECT_EQ(clock.GetDate().day, 15);
    EXPECT_EQ(TimeOf(clock), std::string(start) + ".00");
  }
}

TEST_F(ServerLoopTest, WaitLengthsAndTheSleepBetweenPolls) {
  Server& server = S();
  struct Case {
    int scan;
    int hundredths;  // where in its second the wait starts
    const char* ends;
  };
  // The wait ends at the first second boundary at which start + ScanSeconds is reached.
  const Case cases[] = {
      {2, 0, "10:00:02.00"},  {2, 50, "10:00:02.00"},
      {1, 99, "10:00:01.00"}, {0, 0, "10:00:00.05"},  // one poll, then one short sleep
      {-5, 0, "10:00:00.05"},
  };
  for (const Case& c : cases) {
    server.config.ScanSeconds = c.scan;
    clock.SetTime(10, 0, 0, c.hundredths);
    const long polls = keys.polls;
    WaitScanInterval(server);
    EXPECT_EQ(TimeOf(clock), c.ends) << "SCAN " << c.scan << " from ." << c.hundredths;
    if (c.scan <= 0) {
      EXPECT_EQ(keys.polls - polls, 1);
    }
  }
  // The wait sleeps from one second boundary to the next: a 2-second wait takes three
  // turns (each sleep asks the keyboard once more before it starts).
  clock.SetTime(10, 0, 0);
  server.config.ScanSeconds = 2;
  const long polls = keys.polls;
  const std::int64_t paused = clock.PausedMilliseconds();
  WaitScanInterval(server);
  EXPECT_EQ(keys.polls - polls, 3 + 2);
  EXPECT_EQ(clock.PausedMilliseconds() - paused, 2000);
}

TEST_F(ServerLoopTest, AnArrivalEndsTheWaitOnlyWithoutAScanInterval) {
  Server& server = S();
  FakeDirectoryWatch watch;
  server.watch = &watch;
  struct Case {
    std::int32_t scan;
    bool watched;
    bool arrives;
    const char* ends;  // from 10:00:00.30
  };
  const Case cases[] = {
      {0, false, false, "10:00:00.35"},  // nothing watched: the short sleep of old
      {0, true, false, "10:00:01.00"},   // watched: asleep to the next second
      {0, true, true, "10:00:00.30"},    // a file arrived: the next pass at once
      {3, true, true, "10:00:03.00"},    // with an interval the pass waits for it
      {3, false, false, "10:00:03.00"},
  };
  for (const Case& c : cases) {
    watch.watchSucceeds = c.watched;
    watch.Watch({"REQ"}, {});
    server.config.ScanSeconds = c.scan;
    clock.SetTime(10, 0, 0, 30);
    if (c.arrives) watch.Arrive();
    WaitScanInterval(server);
    EXPECT_EQ(TimeOf(clock), c.ends)
        << "SCAN " << c.scan << (c.watched ? " watched" : "") << (c.arrives ? " arrival" : "");
    EXPECT_FALSE(watch.TakeArrival()) << "the notice is taken by the wait";
  }
  // A file that arrives during the sleep ends it as well.
  server.config.ScanSeconds = 0;
  watch.watchSucceeds = true;
  watch.Watch({"REQ"}, {});
  clock.SetTime(10, 0, 0, 30);
  keys.At(10, 0, 0, [&] { watch.Arrive(); });
  WaitScanInterval(server);
  EXPECT_EQ(TimeOf(clock), "10:00:00.30");
}

TEST_F(ServerLoopTest, TheRequestAndCommandDirectoriesAreWatchedAndAMissingOneReported) {
  Config({"REQS REQ", "LGOF CTL\\TARNO", "SCAN 1"});
  fs::create_directories(dir.Path() / "CTL");
  Server& server = S();
  FakeDirectoryWatch watch;
  server.watch = &watch;
  ReadConfiguration(server);
  ResolveConfiguredPaths(server);
  ASSERT_EQ(watch.watched.size(), 2u);
  EXPECT_EQ(watch.watched[0], "REQ/");
  EXPECT_EQ(watch.watched[1], "CTL/");
  EXPECT_FALSE(server.paths.RequestDirMissing);
  EXPECT_EQ(RequestDirectory(server), "REQ/");
  EXPECT_EQ(CommandFileBasePath(server), "CTL/TARNO");

  // A mistyped REQS: reported on the status row (and in the journal), the command
  // directory still watched, and the row keeps saying so at each pass.
  Config({"REQS REQUESTS", "LGOF CTL\\TARNO", "SCAN 1"});
  server.loop.Rereading = true;
  ReadConfiguration(server);
  ResolveConfiguredPaths(server);
  EXPECT_TRUE(server.paths.RequestDirMissing);
  ASSERT_EQ(watch.watched.size(), 1u);
  EXPECT_EQ(watch.watched[0], "CTL/");
  ShowScanStatus(server);
  EXPECT_NE(Screen().RowText(3).find("Request Directory REQUESTS\\ Not Found!"), std::string::npos)
      << Screen().RowText(3);
  // Made later (a share that comes): the next pass finds it.
  fs::create_directories(dir.Path() / "REQUESTS");
  KeepPathsAnswering(server);
  EXPECT_FALSE(server.paths.RequestDirMissing);
  EXPECT_EQ(RequestDirectory(server), "REQUESTS/");
}

TEST_F(ServerLoopTest, OtherKeysAreDroppedAndOnlyEscStops) {
  Server& server = S();
  server.config.ScanSeconds = 1;
  keys.Type("ab\r");
  WaitScanInterval(server);
  EXPECT_FALSE(server.loop.EscPressed);
  EXPECT_EQ(keys.Remaining(), 0u);
  keys.Type("x\x1b");
  WaitScanInterval(server);
  EXPECT_TRUE(server.loop.EscPressed);
}

TEST_F(ServerLoopTest, FirstPassAfterMidnightWritesTheNewDateBlock) {
  Config({"SCAN 30", "LOGS ACT.LOG"});
  clock.SetTime(23, 58, 59);
  keys.PressEscAt(0, 1, 30, 1);
  EXPECT_EQ(RunServer(S()), 0);
  EXPECT_EQ(ReadFile(dir.Path() / "ACT.LOG"),
            Crlf({"          ** TARNOREQ File Scan Start: 06/14/1996 @ 23:59:00 **", "",
                  "Date: 06/14/1996", "", "", "Date: 06/15/1996", "", "",
                  "          ** TARNOREQ Scan Terminated: 06/15/1996 @ 00:01:30 **", ""}));
  EXPECT_EQ(S().loop.LastDayNumber, 729189);
  EXPECT_TRUE(S().events.DailyArmed);
}

TEST_F(ServerLoopTest, WithoutLogsNothingIsWrittenAtTheDayChange) {
  Config({"SCAN 30"});
  clock.SetTime(23, 58, 59);
  keys.PressEscAt(0, 1, 30, 1);
  EXPECT_EQ(RunServer(S()), 0);
  EXPECT_EQ(S().loop.LastDayNumber, 729189);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Without REQS the current directory is the request directory; its lock is not
  // there, where every node writes.
  EXPECT_EQ(names, (std::vector<std::string>{"REQ", "TARNOREQ.CFG"}));
}

TEST_F(ServerLoopTest, StaleRequestFilesAreDeletedAtStartUp) {
  Config({"REQS REQ\\", "SCAN 2"});
  const fs::path req = dir.Path() / "REQ";
  const char* stale[] = {"LAN00001.TMP", "LAN12345.REQ", "LAN1.REQ", "lan00003.req"};
  const char* kept[] = {"LAN123456.REQ", "KEEP.REQ", "LAN00002.ZIP", "XLAN0001.REQ"};
  for (const char* name : stale) WriteFile(req / name, "old");
  for (const char* name : kept) WriteFile(req / name, "keep");
  fs::create_directories(req / "LAN00009.REQ");  // a directory is no request file
  StartServer(S());
  for (const char* name : stale) EXPECT_FALSE(fs::exists(req / name)) << name;
  for (const char* name : kept) EXPECT_EQ(ReadFile(req / name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(req / "LAN00009.REQ"));
  EXPECT_EQ(S().config.RequestDir.Str(), "REQ\\");
}

// A stale request that cannot be deleted (a read-only request directory) ends nothing:
// the start goes on, and the request is passed over, never served.
TEST_F(ServerLoopTest, StaleFileThatCannotBeDeletedIsPassedOverNotServed) {
  Config({"REQS REQ", "SCAN 2"});
  fs::create_directories(dir.Path() / "NODE");
  WriteFile(dir.Path() / "REQ" / "LAN00001.REQ", "COPY A B\r\nNODE\r\nOLD\r\n");
  // The request directory is read-only to the server, which runs as an ordinary user
  // (root would delete from it all the same); the directories above it let it in.
  chmod(dir.Path().c_str(), 0755);
  chmod((dir.Path() / "REQ").c_str(), 0555);
  const int result = test::RunInChild(
      [this] {
        try {
          Server& server = S();
          StartServer(server);
          ScanRequests(server);
          return commands.Asked().empty() && server.undeletable.files.size() == 1 ? 0 : 1;
        } catch (const RunTimeError& error) {
          return 100 + error.Number();
        }
      },
      true);
  chmod((dir.Path() / "REQ").c_str(), 0755);
  ASSERT_NE(result, test::kChildCannotDrop) << "could not run as an ordinary user";
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::exists(dir.Path() / "REQ" / "LAN00001.REQ"));
}

TEST_F(ServerLoopTest, CommandFileLines) {
  Config({"LGOF CMDS", "SCAN 2"});
  Server& server = S();
  StartServer(server);
  const fs::path svy = dir.Path() / "CMDS.SVY";
  const fs::path chk = dir.Path() / "CMDS.CHK";
  Config({"LGOF CMDS", "SCAN 7"});

  // Lines with a blank, and words that only begin like a command, are ignored.
  WriteFile(svy, Crlf({"READ NOW", "KILLX", "KILL ME", " KILL", "READX"}));
  CheckCommandFile(server);
  EXPECT_EQ(server.config.ScanSeconds, 2);
  EXPECT_FALSE(server.loop.KillRequested);
  EXPECT_FALSE(fs::exists(svy));
  EXPECT_FALSE(fs::exists(chk));

  // Case does not matter; a re-read disarms the daily events for the day.
  WriteFile(svy, Crlf({"read"}));
  ASSERT_TRUE(server.events.DailyArmed);
  CheckCommandFile(server);
  EXPECT_EQ(server.config.ScanSeconds, 7);
  EXPECT_FALSE(server.events.DailyArmed);
  EXPECT_FALSE(server.loop.Rereading);
  EXPECT_FALSE(fs::exists(chk));

  // No command file: nothing happens.
  CheckCommandFile(server);
  EXPECT_FALSE(server.loop.KillRequested);
}

TEST_F(ServerLoopTest, LeftoverChkBlocksEveryLaterCommand) {
  Config({"LGOF CMDS", "SCAN 2"});
  Server& server = S();
  StartServer(server);
  WriteFile(dir.Path() / "CMDS.CHK", Crlf({"READ"}));
  WriteFile(dir.Path() / "CMDS.SVY", Crlf({"KILL"}));
  CheckCommandFile(server);
  CheckCommandFile(server);
  EXPECT_FALSE(server.loop.KillRequested);
  EXPECT_EQ(ReadFile(dir.Path() / "CMDS.SVY"), Crlf({"KILL"}));
  EXPECT_EQ(ReadFile(dir.Path() / "CMDS.CHK"), Crlf({"READ"}));
  fs::remove(dir.Path() / "CMDS.CHK");
  CheckCommandFile(server);
  EXPECT_TRUE(server.loop.KillRequested);
}

TEST_F(ServerLoopTest, KillEndsTheServerAfterThePassThatReadIt) {
  Config({"LGOF CMDS", "REQS REQ", "SCAN 2", "TIM1 0", "CMD1 EVENTONE"});
  clock.SetTime(9, 59, 59);
  keys.At(10, 0, 1, [this] {
    WriteFile(dir.Path() / "CMDS.SVY", Crlf({"KILL"}));
    DropRequest();
  });
  EXPECT_EQ(RunServer(S()), 0);
  // The pass went on: its request was served and its event ran, then the server ended.
  EXPECT_EQ(commands.Asked(),
            (std::vector<AskedCommand>{AskedCommand::Copy("C:\\CD\\GAME.ZIP", "C:\\NODE\\GAME.TMP"),
                                       AskedCommand::Processor("/C EVENTONE")}));
  EXPECT_EQ(commands.Times(), (std::vector<std::string>{"10:00:02", "10:00:02"}));
  EXPECT_EQ(TimeOf(clock), "10:00:02.00");
  EXPECT_FALSE(fs::exists(dir.Path() / "CMDS.CHK"));
}

TEST_F(ServerLoopTest, StopSignalEndsTheWaitAtOnceAndWritesTheEndBlock) {
  Config({"REQS REQ", "SCAN 60", "LOGS ACT.LOG"});
  Server& server = S();
  clock.SetTime(9, 59, 59);
  keys.At(10, 0, 5, [this] {
    DropRequest();
    backend.stop = true;
  });
  EXPECT_EQ(RunServer(server), 0);
  EXPECT_EQ(TimeOf(clock), "10:00:05.00");
  // The stop ends the pass's request loop: the request is left for the next start.
  EXPECT_TRUE(commands.Asked().empty());
  const std::string log = ReadFile(dir.Path() / "ACT.LOG");
  EXPECT_NE(log.find("Scan Terminated: 06/14/1996 @ 10:00:05 **\r\n\r\n"), std::string::npos)
      << log;
}

}  // namespace
}  // namespace tarno
