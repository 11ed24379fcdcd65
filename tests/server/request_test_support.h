#pragma once
// What the configuration, request and log tests share: a temporary directory of
// their own, mapped drives, a working directory, and a server over a console that
// draws nowhere, a fake clock whose pauses can act (release a lock), and a backend
// that keeps the last frame and the journal notes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/command_interpreter.h"
#include "common/console.h"
#include "common/keyboard.h"
#include "common/multitasker.h"
#include "server/clock_texts.h"
#include "server/server_state.h"

namespace tarno::test_support {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/tarno-srvreq-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // A directory below this one, made when missing.
  std::string Dir(std::string_view relative) const {
    std::string dir = path_ + "/" + std::string(relative);
    std::filesystem::create_directories(dir);
    return dir;
  }

 private:
  std::string path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Every file below dir, as paths relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files.push_back(std::filesystem::relative(entry.path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// TARNO_DRIVE_<letter> for the life of the object.
class DriveMapping {
 public:
  DriveMapping(char letter, const std::string& host_dir) : name_("TARNO_DRIVE_") {
    name_ += letter;
    setenv(name_.c_str(), host_dir.c_str(), 1);
  }
  ~DriveMapping() { unsetenv(name_.c_str()); }

 private:
  std::string name_;
};

// The current directory for the life of the object.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }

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

// Draws nowhere; keeps the last frame presented and the journal notes.
class RecordingBackend : public ConsoleBackend {
 public:
  void Present(const ScreenBuffer& screen, bool /*force*/) override { lastFrame = screen; }
  void Note(std::string_view line) override { notes.emplace_back(line); }
  std::optional<ScreenBuffer> lastFrame;
  std::vector<std::string> notes;
};

struct ServerRig {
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

  HookedClock clock;
  ScriptedKeyboard keys;
  RecordingBackend backend;
  Console console{backend, keys, clock};
  NoMultitasker multitasker;
  Server server;
};

// A row of the screen without its trailing blanks.
inline std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

}  // namespace tarno::test_support
