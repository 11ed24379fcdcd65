// SPDX-License-Identifier: MIT
#include "server/server_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/dos/text_file.h"
#include "common/system/run_time_error.h"
#include "common/testing/recording_command_runner.h"
#include "common/text/code_page_437.h"
#include "server/activity_log.h"
#include "server/server_loop.h"
#include "support/programs.h"
#include "support/server_fixture.h"
#include "support/shell.h"
#include "support/tmux_session.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ReadFile;
using test::ScreenRow;
using test::ServerRig;
using test::TempDirectory;
using test::TmuxSession;
using test::Trimmed;
using test::WaitFor;
using test::WorkingDirectory;
using test::WriteFile;

TEST(PrepareConfigLine, UpperCasesTrimsAndSplitsAtTheFirstBlank) {
  struct Case {
    std::string line, keyword, value, text;
  };
  const std::string longLine = "CMD1 " + std::string(300, 'x');
  const Case cases[] = {
      {"reqs c:\\requests\\", "REQS", "C:\\REQUESTS\\", "REQS C:\\REQUESTS\\"},
      {"   scan 5   ", "SCAN", "5", "SCAN 5"},
      // Only the blanks at the ends go; the value keeps those after the first blank.
      {"CMD1   dir e:", "CMD1", "  DIR E:", "CMD1   DIR E:"},
      {"SCAN", "", "", "SCAN"},
      {"SCAN   ", "", "", "SCAN"},
      {"  QUIT  ", "", "", "QUIT"},
      {"QUIT NOW", "QUIT", "NOW", "QUIT NOW"},
      {"", "", "", ""},
      {"     ", "", "", ""},
      // Letters above 127 stay as they are.
      {"cmnt \x84x", "CMNT", "\x84X", "CMNT \x84X"},
      {longLine, "CMD1", std::string(250, 'X'), "CMD1 " + std::string(250, 'X')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line: \"" + c.line + "\"");
    const ConfigLine prepared = PrepareConfigLine(c.line);
    EXPECT_EQ(prepared.keyword, c.keyword);
    EXPECT_EQ(prepared.value, c.value);
    EXPECT_EQ(prepared.text, c.text);
  }
}

TEST(ConfigNumber, ReadsTheIntegerSyntaxAndGivesZeroOtherwise) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"5", 5},
      {"  7", 7},
      {"+9", 9},
      {"-3", -3},
      {"$1F", 31},
      {"$1f", 31},
      {"X", 0},
      {"5X", 0},
      {"5 ", 0},
      {"", 0},
      {"$", 0},
      {"-", 0},
      {"2147483647", INT_MAX},
      {"2147483648", 0},
      {"-2147483648", INT_MIN},
  };
  for (const auto& [text, number] : cases) {
    SCOPED_TRACE("value: \"" + text + "\"");
    EXPECT_EQ(ConfigNumber(text), number);
  }
}

// One configuration file per case, read at start-up in a directory of its own.
class ReadConfigurationTest : public ::testing::Test {
 protected:
  ReadConfigurationTest() : cwd_(dir_.Path()), rig_(runner_) {}

  void Read(const std::string& text) {
    WriteFile(dir_ / "TARNOREQ.CFG", text);
    ReadStartUpConfiguration(rig_.server);
  }

  TempDirectory dir_;
  WorkingDirectory cwd_;
  RecordingCommandRunner runner_;
  ServerRig rig_;
};

TEST_F(ReadConfigurationTest, SettingsTable) {
  using Check = std::function<void(const Server&)>;
  struct Case {
    std::string text;
    Check check;
  };
  const Case cases[] = {
      {"reqs c:\\requests\\\r\n",
       [](const Server& s) { EXPECT_EQ(s.config.RequestDir, "C:\\REQUESTS\\"); }},
      {"REQS C:\\REQUESTS\r\n",
       [](const Server& s) { EXPECT_EQ(s.config.RequestDir, "C:\\REQUESTS\\"); }},
      {"path d:\\util\r\n", [](const Server& s) { EXPECT_EQ(s.config.PathSetting, "D:\\UTIL\\"); }},
      {"SCAN 0\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 2); }},
      {"SCAN TEN\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 2); }},
      {"SCAN $A\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 10); }},
      // A wait of more than a day would never end: it is taken as a day.
      {"SCAN 86400\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 86400); }},
      {"SCAN 86401\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 86400); }},
      {"SCAN 2000000000\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 86400); }},
      {"HOST ON\r\n", [](const Server& s) { EXPECT_TRUE(s.config.HostOn); }},
      {"host on\r\n", [](const Server& s) { EXPECT_TRUE(s.config.HostOn); }},
      {"KEEP 120\r\n", [](const Server& s) { EXPECT_EQ(s.config.KeepSeconds, 120); }},
      {"KEEP -5\r\n", [](const Server& s) { EXPECT_EQ(s.config.KeepSeconds, 0); }},
      {"KEEP LONG\r\n", [](const Server& s) { EXPECT_EQ(s.config.KeepSeconds, 0); }},
      {"REQS C:\\R\r\n", [](const Server& s) { EXPECT_EQ(s.config.KeepSeconds, 0); }},
      {"HOST OFF\r\n", [](const Server& s) { EXPECT_FALSE(s.config.HostOn); }},
      {"HOST ON\r\nHOST YES\r\n", [](const Server& s) { EXPECT_FALSE(s.config.HostOn); }},
      {"REQS C:\\R\r\n", [](const Server& s) { EXPECT_FALSE(s.config.HostOn); }},
      {"REQS C:\\R\r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 0); }},
      {"SCAN\r\nSCAN   \r\n", [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 0); }},
      {"TIM3 02:30\r\n",
       [](const Server& s) {
         EXPECT_EQ(s.config.DailyEvents[0].Seconds, 9000);
         EXPECT_EQ(s.config.DailyEvents[0].TimeText, "02:30");
       }},
      // "2:" is no number and "0" is zero: midnight.
      {"TIM3 2:30\r\n",
       [](const Server& s) {
         EXPECT_EQ(s.config.DailyEvents[0].Seconds, 0);
         EXPECT_EQ(s.config.DailyEvents[0].TimeText, "2:30");
       }},
      {"TIM4 25.99\r\n",
       [](const Server& s) { EXPECT_EQ(s.config.DailyEvents[1].Seconds, 95940); }},
      {"TIM1 10\r\nTIM2 -5\r\n",
       [](const Server& s) {
         EXPECT_EQ(s.config.IntervalEvents[0].Minutes, 10);
         EXPECT_EQ(s.config.IntervalEvents[1].Minutes, -5);
         EXPECT_FALSE(s.config.IntervalEvents[0].On);
       }},
      {"CMD1   c:\\bat\\pack.bat\r\n",
       [](const Server& s) {
         EXPECT_EQ(s.config.IntervalEvents[0].Command, "  C:\\BAT\\PACK.BAT");
         EXPECT_TRUE(s.config.IntervalEvents[0].On);
       }},
      {"CMD2 B\r\nCMD3 C\r\nCMD4 D\r\nCMNT pkzip -z\r\nLGOF c:\\bbs\\cmd\r\n",
       [](const Server& s) {
         EXPECT_TRUE(s.config.IntervalEvents[1].On && s.config.DailyEvents[0].On &&
                     s.config.DailyEvents[1].On);
         EXPECT_EQ(s.config.DailyEvents[1].Command, "D");
         EXPECT_EQ(s.config.CommentCommand, "PKZIP -Z");
         EXPECT_TRUE(s.config.CommentOn);
         EXPECT_EQ(s.config.CommandFileBase, "C:\\BBS\\CMD");
         EXPECT_TRUE(s.config.CommandFileOn);
       }},
      // QUIT alone ends the reading; with a value it is an unknown line.
      {"SCAN 5\r\n  quit \r\nSCAN 9\r\n",
       [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 5); }},
      {"SCAN 5\r\nQUIT NOW\r\nSCAN 9\r\n",
       [](const Server& s) { EXPECT_EQ(s.config.ScanSeconds, 9); }},
      {"\r\n     \r\nNONSENSE LINE\r\nSCAN 4",
       [](const Server& s) {
         EXPECT_EQ(s.config.ScanSeconds, 4);
         EXPECT_FALSE(s.log.LoggingOn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("TARNOREQ.CFG: " + c.text);
    rig_.server.config = ServerConfig{};
    Read(c.text);
    c.check(rig_.server);
    EXPECT_FALSE(rig_.server.loop.Rereading);
  }
}

TEST_F(ReadConfigurationTest, DailyTimeLinesClearTheirPassedFlags) {
  rig_.server.events.Passed[0] = true;
  rig_.server.events.Passed[1] = true;
  Read("TIM3 01:00\r\n");
  EXPECT_FALSE(rig_.server.events.Passed[0]);
  EXPECT_TRUE(rig_.server.events.Passed[1]);
}

TEST_F(ReadConfigurationTest, ReReadSkipsLogsKeepsLoggingAndClearsTheFlags) {
  rig_.SetClock(1996, 6, 14, 9, 15, 2);
  Read("LOGS " + dir_ / "first.log" + "\r\nCMD1 A\r\nCMNT B\r\nLGOF C\r\nSCAN 7\r\n");
  Server& server = rig_.server;
  ASSERT_TRUE(server.log.LoggingOn);
  CloseLog(server);
  const std::string startLine =
      "          ** TARNOREQ File Scan Start: 06/14/1996 @ 09:15:02 **\r\n";
  // The path is upper-cased with the line; the host lookup finds the file again.
  const std::string firstLog = dir_ / "FIRST.LOG";
  EXPECT_EQ(ReadFile(firstLog), startLine);

  // A LOGS line naming another file is skipped; no LOGS line at all keeps logging too.
  for (const std::string& text :
       {"LOGS " + dir_ / "second.log" + "\r\n", std::string("TIM1 3\r\n")}) {
    SCOPED_TRACE(text);
    server.loop.Rereading = true;
    Read(text);
    EXPECT_FALSE(server.loop.Rereading);
    EXPECT_TRUE(server.log.LoggingOn);
    EXPECT_EQ(server.log.LogBaseName, "FIRST.LOG");
    EXPECT_FALSE(fs::exists(dir_ / "SECOND.LOG"));
    EXPECT_EQ(ReadFile(firstLog), startLine);
    // Flags of keywords not read again are cleared; their values stay.
    EXPECT_FALSE(server.config.IntervalEvents[0].On);
    EXPECT_FALSE(server.config.CommentOn);
    EXPECT_FALSE(server.config.CommandFileOn);
    EXPECT_EQ(server.config.IntervalEvents[0].Command, "A");
    EXPECT_EQ(server.config.ScanSeconds, 7);
  }
}

TEST_F(ReadConfigurationTest, TheReadOpensNoLogButNamesEachInTurn) {
  WriteFile(dir_ / "TARNOREQ.CFG",
            "LOGS " + dir_ / "one.log" + "\r\nSCAN 1\r\nLOGS " + dir_ / "two.log" + "\r\n");
  const ConfigurationRead read = ReadConfiguration(rig_.server);
  EXPECT_EQ(read.logs,
            (std::vector<std::string>{UpperCased(dir_ / "one.log"), UpperCased(dir_ / "two.log")}));
  EXPECT_FALSE(rig_.server.log.LoggingOn);
  // Nothing but the configuration in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(ReadConfigurationTest, StartUpReadTurnsLoggingOffWithoutALogsLine) {
  rig_.server.log.LoggingOn = true;
  Read("SCAN 1\r\n");
  EXPECT_FALSE(rig_.server.log.LoggingOn);
}

TEST_F(ReadConfigurationTest, BusyFileIsRetriedEverySecondWithStatusAndBell) {
  WriteFile(dir_ / "TARNOREQ.CFG", "SCAN 5\r\n");
  // Another program holds the file open for writing (an exclusive lock).
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend("TARNOREQ.CFG"), 0);
  std::vector<std::string> rows;
  std::vector<int> bells;
  rig_.clock.onPause = [&](std::int64_t paused) {
    rows.push_back(Trimmed(rig_.Row(3)));
    bells.push_back(rig_.Bells());
    if (paused == 3000) holder.reset();
  };
  // Something on the status row before the wait is cleared first.
  rig_.console.GotoXY(2, 3);
  rig_.console.Write("  * Press ESC to Terminate *    Last Request Scan on: 06/14/1996");

  ReadConfiguration(rig_.server);

  EXPECT_EQ(rig_.server.config.ScanSeconds, 5);
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 3000);
  EXPECT_EQ(rig_.Bells(), 3);
  const std::string busy = "   * File TARNOREQ.CFG busy! *";
  EXPECT_EQ(rows, (std::vector<std::string>{"", busy, busy}));
  EXPECT_EQ(bells, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Trimmed(rig_.Row(3)), busy);
  EXPECT_EQ(rig_.console.Screen().AttrAt(11, 3), 14);  // the file name in yellow
  EXPECT_EQ(rig_.console.Screen().AttrAt(3, 3), 2);
}

// Only a first open that finds no file ends the program; once the file was busy,
// every failure is retried, so a file that is being replaced is read when it is back.
TEST_F(ReadConfigurationTest, FileThatGoesAwayWhileBusyIsWaitedFor) {
  WriteFile(dir_ / "TARNOREQ.CFG", "SCAN 5\r\n");
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend("TARNOREQ.CFG"), 0);
  rig_.clock.onPause = [&](std::int64_t paused) {
    if (paused == 2000) {
      holder.reset();
      std::filesystem::remove(dir_ / "TARNOREQ.CFG");
    }
    if (paused == 4000) WriteFile(dir_ / "TARNOREQ.CFG", "SCAN 6\r\n");
  };
  ReadConfiguration(rig_.server);
  EXPECT_EQ(rig_.server.config.ScanSeconds, 6);
  EXPECT_EQ(rig_.clock.PausedMilliseconds(), 4000);
  EXPECT_EQ(rig_.Bells(), 4);
  EXPECT_EQ(Trimmed(rig_.Row(3)), "   * File TARNOREQ.CFG busy! *");
}

TEST_F(ReadConfigurationTest, MissingFileShowsItsMessageAndEndsWithCodeTwo) {
  for (const bool rereading : {false, true}) {
    SCOPED_TRACE(rereading ? "re-read" : "start-up");
    rig_.server.loop.Rereading = rereading;
    HideCursor(rig_.console);
    const int bellsBefore = rig_.Bells();
    int exitCode = -1;
    try {
      ReadConfiguration(rig_.server);
    } catch (const ProgramHalt& halt) {
      exitCode = halt.exitCode;
    }
    EXPECT_EQ(exitCode, 2);
    // The message stood on the screen when the text mode was given back.
    ASSERT_TRUE(rig_.backend.lastFrame.has_value());
    const ScreenBuffer& shown = *rig_.backend.lastFrame;
    EXPECT_EQ(shown.RowUtf8(1), "TARNOREQ.CFG File Not Found!   Halting Program....");
    EXPECT_EQ(shown.AttrAt(1, 1), 7);
    EXPECT_EQ(shown.RowUtf8(2), "");
    EXPECT_EQ(shown.CursorRow(), 3);
    EXPECT_EQ(rig_.Bells(), bellsBefore + 1);
    EXPECT_TRUE(rig_.console.Screen().CursorVisible());
  }
}

TEST_F(ReadConfigurationTest, UnreadableFileIsARunTimeError) {
  // A link to itself is neither missing nor busy.
  ASSERT_EQ(symlink("TARNOREQ.CFG", (dir_ / "TARNOREQ.CFG").c_str()), 0);
  try {
    ReadConfiguration(rig_.server);
    ADD_FAILURE() << "no run-time error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 3);
  }
}

// The real program in a real terminal (tmux, 80 x 25).
class ConfigurationInTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(program_));
    if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  }
  // The server in the test's directory; its exit code goes to the file "rc".
  std::unique_ptr<TmuxSession> Start() {
    return std::make_unique<TmuxSession>("cd " + Quote(dir_.Path().string()) + " && " +
                                         Quote(program_) + "\necho $? > rc\nsleep 60");
  }

  TempDirectory dir_;
  const std::string program_ = std::string(TARNO_BIN_DIR) + "/tarnoreq";
};

TEST_F(ConfigurationInTerminalTest, MissingFileLeavesItsMessageAndExitCodeTwo) {
  auto tmux = Start();
  ASSERT_TRUE(tmux->Started());
  const std::string rc = dir_ / "rc";
  EXPECT_TRUE(WaitFor([&] { return !ReadFile(rc).empty(); }));
  EXPECT_EQ(ReadFile(rc), "2\n");
  const std::string screen = tmux->Capture();
  EXPECT_NE(screen.find("tarnoreq: TARNOREQ.CFG File Not Found!   Halting Program...."),
            std::string::npos)
      << screen;
  EXPECT_EQ(tmux->Display("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(ConfigurationInTerminalTest, BusyFileShowsItsStatusUntilReleased) {
  WriteFile(dir_ / "TARNOREQ.CFG", "SCAN 1\r\n");
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(dir_ / "TARNOREQ.CFG"), 0);
  auto tmux = Start();
  ASSERT_TRUE(tmux->Started());
  auto row = [&](int number) { return ScreenRow(tmux->Capture(), number); };
  EXPECT_TRUE(WaitFor([&] { return row(3) == "   * File TARNOREQ.CFG busy! *"; }))
      << tmux->Capture();
  holder.reset();
  // The idle status is drawn last of the screen: the title is there once it is.
  EXPECT_TRUE(WaitFor([&] { return row(3).substr(0, 29) == "   * Press ESC to Terminate *"; }))
      << tmux->Capture();
  EXPECT_TRUE(row(1).starts_with("   TARNOREQ ")) << tmux->Capture();
  tmux->Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return ReadFile(dir_ / "rc") == "0\n"; }));
}

}  // namespace
}  // namespace tarno
