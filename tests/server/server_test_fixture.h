#pragma once
// A Server over test doubles: the console on the do-nothing backend with a scripted
// keyboard and a fake clock, a recording command runner and a fake multitasker; a
// real temporary directory that is the current directory while the test runs.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/command_interpreter.h"
#include "common/console.h"
#include "common/keyboard.h"
#include "common/multitasker.h"
#include "server/clock_texts.h"
#include "server/server_state.h"

namespace tarno::testing {

// Notes the fake clock's time of day with every tail, so a test can tell when each
// command ran.
class TimedCommandRunner : public RecordingCommandRunner {
 public:
  explicit TimedCommandRunner(FakeClock& clock, bool also_run = false)
      : RecordingCommandRunner(also_run), clock_(clock), startDay_(clock.GetDate().day) {}
  void RunCommandProcessor(std::string_view tail) override {
    Note(tail);
    RecordingCommandRunner::RunCommandProcessor(tail);
    clock_.Advance(durationMs);
  }
  void RunBuiltIn(std::string_view tail) override {
    Note(tail);
    RecordingCommandRunner::RunBuiltIn(tail);
    clock_.Advance(durationMs);
  }
  // How long each command takes, in fake-clock time.
  int durationMs = 0;
  // "HH:MM:SS tail" (plus " +Nd" on the Nth day after the fixture's date).
  const std::vector<std::string>& Timed() const { return timed_; }

 private:
  void Note(std::string_view tail) {
    const ClockTime t = clock_.GetTime();
    char when[32];
    std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    const ClockDate d = clock_.GetDate();
    std::string entry = when;
    entry += ' ';
    entry += tail;
    if (d.day != startDay_) entry += " +" + std::to_string(d.day - startDay_) + "d";
    timed_.push_back(entry);
  }
  FakeClock& clock_;
  int startDay_;
  std::vector<std::string> timed_;
};

// Keys typed in advance, plus actions that run at the first poll of the keyboard at
// or after a moment of fake-clock time (a file dropped, ESC pressed, a stop signal).
class ScheduledKeyboard : public ScriptedKeyboard {
 public:
  explicit ScheduledKeyboard(FakeClock& clock) : clock_(clock) {}
  // days: midnights after the clock's current date when the schedule is made.
  void At(int hour, int minute, int second, std::function<void()> action, int days = 0) {
    const ClockDate d = clock_.GetDate();
    actions_.push_back({Moment(d, days, hour, minute, second), std::move(action)});
  }
  void PressEscAt(int hour, int minute, int second, int days = 0) {
    At(hour, minute, second, [this] { Press(kKeyEscape); }, days);
  }
  bool KeyWaiting() override {
    const ClockDate d = clock_.GetDate();
    const ClockTime t = clock_.GetTime();
    const std::int64_t now = Moment(d, 0, t.hour, t.minute, t.second);
    for (auto& entry : actions_) {
      if (entry.action && entry.when <= now) {
        auto action = std::move(entry.action);
        entry.action = nullptr;
        action();
      }
    }
    ++polls;
    return ScriptedKeyboard::KeyWaiting();
  }
  long polls = 0;

 private:
  static std::int64_t Moment(const ClockDate& d, int days, int h, int m, int s) {
    return (std::int64_t{DayNumber(d.year, d.month, d.day)} + days) * 86400 + h * 3600 +
           m * 60 + s;
  }
  struct Entry {
    std::int64_t when;
    std::function<void()> action;
  };
  FakeClock& clock_;
  std::vector<Entry> actions_;
};

class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/tarno-srv-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture() : commands(clock) {
    unsetenv("COMSPEC");
    clock.Set(1996, 6, 14, 10, 0, 0);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
  }
  ~ServerFixture() override { std::filesystem::current_path(previous_); }

  // Makes the server over a multitasker (absent unless a test says otherwise).
  Server& MakeServer(Multitasker* tasker = nullptr) {
    server = std::make_unique<Server>(console, commands, tasker ? *tasker : none);
    return *server;
  }
  Server& S() {
    if (!server) MakeServer();
    return *server;
  }
  const ScreenBuffer& Screen() const { return console.Screen(); }

  TempDirectory dir;
  FakeClock clock;
  ScheduledKeyboard keys{clock};
  ConsoleBackend backend;
  Console console{backend, keys, clock};
  TimedCommandRunner commands;
  NoMultitasker none;
  std::unique_ptr<Server> server;

 private:
  std::filesystem::path previous_;
};

// One row of the screen as its 80 code page 437 characters, cut after `length`.
inline std::string RowFrom(const ScreenBuffer& screen, int row, int column, std::size_t length) {
  return screen.RowText(row).substr(static_cast<std::size_t>(column - 1), length);
}

// The attributes of a row segment as a run list: "02x10 0Ex4" (attribute x count).
inline std::string AttributeRuns(const ScreenBuffer& screen, int row, int column, int length) {
  std::string runs;
  int count = 0;
  int current = -1;
  auto flush = [&] {
    if (count == 0) return;
    char text[16];
    std::snprintf(text, sizeof text, "%s%02Xx%d", runs.empty() ? "" : " ", current, count);
    runs += text;
  };
  for (int c = column; c < column + length; ++c) {
    const int attr = screen.AttrAt(c, row);
    if (attr != current) {
      flush();
      current = attr;
      count = 0;
    }
    ++count;
  }
  flush();
  return runs;
}

}  // namespace tarno::testing
