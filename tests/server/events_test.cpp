// SPDX-License-Identifier: MIT
#include "server/events.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>

#include "common/testing/recording_command_runner.h"
#include "server/log_windows.h"
#include "server/server_loop.h"
#include "server/status_screen.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::Crlf;
using test::RowFrom;
using test::WriteFile;
using Runs = std::vector<std::string>;

// A simulated stretch of server time: the configuration, the clock reading the
// start-up takes (the clock is set one second before, for the start-up pause), and
// ESC at a later moment. Each test asserts which commands ran at which clock times.
class EventsTest : public test::ServerFixture {
 protected:
  void Config(std::initializer_list<const char*> lines) {
    WriteFile(dir.Path() / "TARNOREQ.CFG", Crlf(lines));
  }
  void StartAt(int hour, int minute, int second) {
    clock.SetTime(hour, minute, second);
    clock.Advance(-1000);
  }
  Runs Run() {
    EXPECT_EQ(RunServer(S()), 0);
    return commands.TimedTails();
  }
};

TEST_F(EventsTest, TimedEventRunsOneIntervalAfterItsLastPassAndDrifts) {
  Config({"SCAN 2", "TIM1 15", "CMD1 FIFTEEN"});
  commands.durationMs = 3000;  // each run puts the passes 3 seconds later
  StartAt(10, 0, 0);
  keys.PressEscAt(10, 46, 0);
  EXPECT_EQ(Run(), (Runs{"10:15:02 /C FIFTEEN", "10:30:03 /C FIFTEEN", "10:45:04 /C FIFTEEN"}));
}

TEST_F(EventsTest, BothTimedEventsKeepTheirOwnLastRun) {
  Config({"SCAN 2", "TIM1 3", "CMD1 THREE", "TIM2 2", "CMD2 TWO"});
  StartAt(10, 0, 0);
  keys.PressEscAt(10, 6, 30);
  // Each pass reads the clock as its wait starts, on the even seconds, and runs the
  // events two seconds later.
  EXPECT_EQ(Run(), (Runs{"10:02:02 /C TWO", "10:03:02 /C THREE", "10:04:02 /C TWO",
                         "10:06:02 /C THREE", "10:06:02 /C TWO"}));
}

TEST_F(EventsTest, TimedEventIsRebasedAtTheFirstPassOfTheNewDay) {
  Config({"SCAN 2", "TIM1 15", "CMD1 FIFTEEN"});
  StartAt(23, 50, 0);
  keys.PressEscAt(0, 20, 0, 1);
  // Not at 00:05, where the old day's count would put it.
  EXPECT_EQ(Run(), (Runs{"00:15:04 +1d /C FIFTEEN"}));
}

TEST_F(EventsTest, ZeroIntervalRunsInEveryPass) {
  Config({"SCAN 2", "TIM1 0", "CMD1 EVERY", "TIM2 1", "CMD2 MINUTE"});
  StartAt(10, 0, 0);
  keys.PressEscAt(10, 0, 5);
  EXPECT_EQ(Run(), (Runs{"10:00:02 /C EVERY", "10:00:04 /C EVERY", "10:00:06 /C EVERY"}));
}

TEST_F(EventsTest, DailyEventAlreadyPassedAtStartUpRunsTheNextDay) {
  Config({"SCAN 60", "TIM3 02:30", "CMD3 DAILY"});
  StartAt(3, 0, 0);
  keys.PressEscAt(2, 40, 0, 1);
  EXPECT_EQ(Run(), (Runs{"02:31:00 +1d /C DAILY"}));
}

TEST_F(EventsTest, DailyEventWithoutTimeRunsInTheFirstPassOfTheNewDay) {
  Config({"SCAN 60", "CMD3 DAILY"});
  StartAt(23, 0, 0);
  keys.PressEscAt(0, 10, 0, 1);
  // The pass ending at 00:01 still holds the old day's readings; the next one sees the day.
  EXPECT_EQ(Run(), (Runs{"00:02:00 +1d /C DAILY"}));
}

TEST_F(EventsTest, DailyTimeBeyondTheDayNeverComes) {
  Config({"SCAN 60", "TIM3 25:00", "CMD3 NEVER"});
  StartAt(23, 0, 0);
  keys.PressEscAt(1, 0, 0, 1);
  EXPECT_EQ(Run(), Runs{});
  EXPECT_EQ(S().config.DailyEvents[0].Seconds, 90000);
  EXPECT_EQ(RowFrom(Screen(), 21, 63, 5), "     ");  // the text mode is back: screen cleared
}

TEST_F(EventsTest, OnlyOneDailyEventRunsADay) {
  Config({"SCAN 60", "TIM4 01:00", "CMD4 FOUR", "TIM3 02:00", "CMD3 THREE"});
  StartAt(0, 30, 0);
  keys.PressEscAt(2, 30, 0);
  EXPECT_EQ(Run(), (Runs{"01:01:00 /C FOUR"}));
}

TEST_F(EventsTest, BothDailyEventsDueInOnePassRunsEventThree) {
  Server& server = S();
  server.config.DailyEvents[0].On = server.config.DailyEvents[1].On = true;
  server.config.DailyEvents[0].Command = "THREE";
  server.config.DailyEvents[1].Command = "FOUR";
  server.config.DailyEvents[0].Seconds = server.config.DailyEvents[1].Seconds = 3600;
  server.clock.NowSeconds = 3600;
  server.events.DailyArmed = true;
  RunEvents(server);
  RunEvents(server);
  EXPECT_EQ(commands.Asked(), std::vector<AskedCommand>{AskedCommand::Processor("/C THREE")});
  server.events.Passed = {true, true};
  StartNewDay(server);
  EXPECT_TRUE(server.events.DailyArmed);
  EXPECT_EQ(server.events.Passed, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(server.events.LastRun, (std::array<std::int32_t, 2>{3600, 3600}));
}

TEST_F(EventsTest, ReadCommandDisarmsTheDailyEventsForTheDay) {
  Config({"SCAN 60", "LGOF CMDS", "TIM3 02:00", "CMD3 THREE"});
  StartAt(0, 30, 0);
  keys.At(1, 0, 0, [this] {
    Config({"SCAN 60", "LGOF CMDS", "TIM3 02:00", "CMD3 THREE", "TIM4 02:10", "CMD4 FOUR"});
    WriteFile(dir.Path() / "CMDS.SVY", Crlf({"READ"}));
  });
  std::string panel;
  keys.At(2, 20, 0, [this, &panel] { panel = RowFrom(Screen(), 22, 63, 5); });
  keys.PressEscAt(2, 30, 0);
  EXPECT_EQ(Run(), Runs{});
  EXPECT_EQ(panel, "02:10");  // the re-read shows at once
}

// Notes the screen as it was when the command started.
class ScreenAtRun : public RecordingCommandRunner {
 public:
  explicit ScreenAtRun(Console& console) : console_(console) {}
  CommandOutcome RunCommandProcessor(std::string_view tail) override {
    screen = console_.Screen().Dump();
    return RecordingCommandRunner::RunCommandProcessor(tail);
  }
  std::string screen;

 private:
  Console& console_;
};

TEST_F(EventsTest, EventCommandRunsOnAClearedScreenAndTheTenLinesComeBack) {
  ScreenAtRun runner(console);
  Server server(console, runner, none);
  server.config.IntervalEvents[0].On = true;
  server.config.IntervalEvents[0].Minutes = 5;
  DrawServerScreen(server);
  for (int n = 1; n <= 10; ++n) AddActivityLine(server, "REQ LINE " + std::to_string(n));
  const std::string before = Screen().Dump();
  RunEventCommand(server, 1, "  TWO BLANKS");
  EXPECT_EQ(runner.Asked(), std::vector<AskedCommand>{AskedCommand::Processor("/C   TWO BLANKS")});
  EXPECT_EQ(runner.screen, std::string(25, '\n'));
  EXPECT_EQ(Screen().Dump(), before);
  EXPECT_EQ(RowFrom(Screen(), 7, 4, 12), "REQ LINE 10 ");
  EXPECT_EQ(RowFrom(Screen(), 16, 4, 12), "REQ LINE 1  ");
  EXPECT_EQ(Screen().AttrAt(4, 16), 0x02);
}

}  // namespace
}  // namespace tarno
