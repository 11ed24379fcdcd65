// SPDX-License-Identifier: MIT
#pragma once
// What the server tests share: real temporary directories, mapped drives and a
// working directory; a console over test doubles (a fake clock whose pauses can act,
// a keyboard with scheduled actions, a backend that keeps the last frame and the
// journal notes); a recording command runner that notes the fake-clock time of each
// tail; and the server over all of these, as a test fixture or as a rig of its own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/fake_clock.h"
#include "common/testing/file_bytes.h"
#include "common/testing/recording_command_runner.h"
#include "common/testing/scripted_keys.h"
#include "server/clock_texts.h"
#include "server/server_state.h"
#include "support/private_host_directories.h"
#include "support/scratch_directory.h"

namespace tarno::test {

// A real temporary directory, removed with everything in it afterwards.
class TempDirectory {
 public:
  const std::filesystem::path& Path() const { return path_; }
  // A name below the directory, as text (the DOS layer takes host paths as text).
  std::string operator/(std::string_view relative) const { return scratch_ / relative; }
  // A directory below this one, made when missing.
  std::string Dir(std::string_view relative) const {
    scratch_.MakeDirectory(relative);
    return scratch_ / relative;
  }

 private:
  ScratchDirectory scratch_;
  std::filesystem::path path_{scratch_.Path()};
};

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) { return ReadFileBytes(path); }

// Lines of a DOS text file, each ended by CR LF.
inline std::string Crlf(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text.append(line).append("\r\n");
  return text;
}

// Every file below dir, as paths relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::filesystem::path& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The current directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// A fake clock whose pauses call a hook with the total paused so far, so a test can
// release a locked file after so many seconds of server time.
class HookedClock : public FakeClock {
 public:
  std::function<void(std::int64_t paused_total)> onPause;
  void Pause(int milliseconds) override {
    FakeClock::Pause(milliseconds);
    if (onPause) onPause(PausedMilliseconds());
  }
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
    At(
        hour, minute, second, [this] { Press(kKeyEscape); }, days);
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
    return (std::int64_t{DayNumber(d.year, d.month, d.day)} + days) * 86400 + h * 3600 + m * 60 + s;
  }
  struct Entry {
    std::int64_t when;
    std::function<void()> action;
  };
  FakeClock& clock_;
  std::vector<Entry> actions_;
};

// Draws nowhere; keeps the last frame presented and the journal notes, and reports a
// stop signal when a test raises `stop`.
class RecordingBackend : public ConsoleBackend {
 public:
  void Present(const ScreenBuffer& screen, bool /*force*/) override { lastFrame = screen; }
  void Note(std::string_view line) override { notes.emplace_back(line); }
  bool StopRequested() const override { return stop; }
  std::optional<ScreenBuffer> lastFrame;
  std::vector<std::string> notes;
  bool stop = false;
};

// Notes the fake clock's time of day with every call, so a test can tell when each
// command ran.
class TimedCommandRunner : public RecordingCommandRunner {
 public:
  explicit TimedCommandRunner(FakeClock& clock, bool also_run = false)
      : RecordingCommandRunner(also_run), clock_(clock), startDay_(clock.GetDate().day) {}
  CommandOutcome RunCommandProcessor(std::string_view tail) override {
    Note();
    CommandOutcome outcome = RecordingCommandRunner::RunCommandProcessor(tail);
    clock_.Advance(durationMs);
    return outcome;
  }
  void RunBuiltIn(std::string_view tail) override {
    Note();
    RecordingCommandRunner::RunBuiltIn(tail);
    clock_.Advance(durationMs);
  }
  void RunBuiltInInDirectory(int directory_fd, std::string_view tail) override {
    Note();
    RecordingCommandRunner::RunBuiltInInDirectory(directory_fd, tail);
    clock_.Advance(durationMs);
  }
  int RunBuiltInCopy(const std::string& source, const std::string& destination, int destination_fd,
                     const std::function<bool()>& cancelled, bool source_within_drive) override {
    Note();
    const int error = RecordingCommandRunner::RunBuiltInCopy(source, destination, destination_fd,
                                                             cancelled, source_within_drive);
    clock_.Advance(durationMs);
    return error;
  }
  // How long each command takes, in fake-clock time.
  int durationMs = 0;
  void Clear() {
    RecordingCommandRunner::Clear();
    times_.clear();
  }
  // When each call of Asked() began: "HH:MM:SS" (plus " +Nd" on the Nth day after the
  // fixture's date).
  const std::vector<std::string>& Times() const { return times_; }
  // "when tail" of each call that asked for a command line, in order.
  std::vector<std::string> TimedTails() const {
    std::vector<std::string> timed;
    for (std::size_t i = 0; i < Asked().size(); ++i)
      if (Asked()[i].way != AskedCommand::Way::kBuiltInCopy)
        timed.push_back(times_[i] + " " + Asked()[i].tail);
    return timed;
  }

 private:
  void Note() {
    const ClockTime t = clock_.GetTime();
    char when[32];
    std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    const ClockDate d = clock_.GetDate();
    std::string entry = when;
    if (d.day != startDay_) entry += " +" + std::to_string(d.day - startDay_) + "d";
    times_.push_back(entry);
  }
  FakeClock& clock_;
  int startDay_;
  std::vector<std::string> times_;
};

// The console over its test doubles.
struct ConsoleRig {
  HookedClock clock;
  ScheduledKeyboard keys{clock};
  RecordingBackend backend;
  Console console{backend, keys, clock};
};

// A server of its own over a console rig, for tests that make one per case.
struct ServerRig : ConsoleRig {
  explicit ServerRig(CommandRunner& runner, Multitasker* other_multitasker = nullptr)
      : server(console, runner, other_multitasker ? *other_multitasker : multitasker) {}

  // Sets the fake clock and reads it as the server does at start-up.
  void SetClock(int year, int month, int day, int hour, int minute, int second,
                int hundredths = 0) {
    clock.Set(year, month, day, hour, minute, second, hundredths);
    RefreshClock(server);
    UpdateNowSeconds(server);
  }
  void SetTime(int hour, int minute, int second, int hundredths = 0) {
    clock.SetTime(hour, minute, second, hundredths);
  }
  int Bells() const { return console.Screen().BellCount(); }
  std::string Row(int row) const { return console.Screen().RowText(row); }

  NoMultitasker multitasker;
  Server server;
};

// The server over a console rig, a timed recording runner and an absent multitasker,
// in a temporary directory that is the current directory while the test runs; the
// clock stands at 14 June 1996, 10:00:00, and COMSPEC is unset.
class ServerFixture : public ::testing::Test, protected ConsoleRig {
 protected:
  ServerFixture() {
    unsetenv("COMSPEC");
    clock.Set(1996, 6, 14, 10, 0, 0);
  }

  // Makes the server over a multitasker (absent unless a test says otherwise).
  Server& MakeServer(Multitasker* tasker = nullptr) {
    made_ = std::make_unique<Server>(console, commands, tasker ? *tasker : none);
    return *made_;
  }
  Server& S() {
    if (!made_) MakeServer();
    return *made_;
  }
  const ScreenBuffer& Screen() const { return console.Screen(); }

  TempDirectory dir;
  WorkingDirectory cwd{dir.Path()};
  TimedCommandRunner commands{clock};
  NoMultitasker none;

 private:
  std::unique_ptr<Server> made_;
};

// A site in a temporary directory that is the current directory: drive C: holds the
// request directory, a node's directory and the logs; drive E: is the CD-ROM.
class DrivesFixture : public ::testing::Test {
 protected:
  DrivesFixture() {
    for (const char* sub : {"c/REQUESTS", "c/NODE1", "c/LOGS", "e/FILES"}) dir_.Dir(sub);
  }

  std::string Cd(const std::string& relative) const { return dir_ / ("e/" + relative); }
  std::string Node(const std::string& name) const { return dir_ / ("c/NODE1/" + name); }
  std::string Request(const std::string& name) const { return dir_ / ("c/REQUESTS/" + name); }
  std::string LogFile() const { return dir_ / "c/LOGS/ACTIVITY.LOG"; }

  TempDirectory dir_;
  WorkingDirectory cwd_{dir_.Path()};
  DriveMapping driveC_{'C', dir_ / "c"};
  DriveMapping driveE_{'E', dir_ / "e"};
};

// A row of the screen without its trailing blanks.
inline std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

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

}  // namespace tarno::test
