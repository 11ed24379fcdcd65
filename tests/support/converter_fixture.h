// SPDX-License-Identifier: MIT
#pragma once
// A converter on a scripted keyboard and a fake clock, in a scratch directory that is
// the current directory for the test. The keyboard notes the prompt row each time a
// key is read, and can take a copy of the screen at marked points of the script.

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/system/clock.h"
#include "common/testing/fake_clock.h"
#include "converter/converter_program.h"
#include "support/scratch_directory.h"

namespace tarno::test {

class SnapshotKeyboard : public KeySource {
 public:
  static constexpr int kSnapshot = 0x10000;
  static constexpr int kStop = 0x10001;  // raises the stop flag, as SIGINT does

  void Type(std::string_view keys) {
    for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  }
  void Press(int key) { keys_.push_back(key); }
  void Snapshot() { keys_.push_back(kSnapshot); }
  void Stop() { keys_.push_back(kStop); }

  bool KeyWaiting() override { return !keys_.empty(); }
  int ReadKey() override {
    if (console_ != nullptr) prompts.push_back(console_->Screen().RowText(12));
    for (;;) {
      if (keys_.empty()) return kEndOfInput;
      const int key = keys_.front();
      keys_.pop_front();
      if (key == kSnapshot) {
        snapshots.push_back(console_->Screen());
        continue;
      }
      if (key == kStop) {
        stopped = true;
        return kEndOfInput;
      }
      return key;
    }
  }
  void Attach(Console& console) { console_ = &console; }
  std::size_t Remaining() const { return keys_.size(); }

  std::vector<ScreenBuffer> snapshots;
  std::vector<std::string> prompts;  // row 12 at every key read
  bool stopped = false;

 private:
  std::deque<int> keys_;
  Console* console_ = nullptr;
};

// Shows nothing; reports the stop flag of the keyboard.
class QuietBackend : public ConsoleBackend {
 public:
  explicit QuietBackend(const SnapshotKeyboard& keys) : keys_(keys) {}
  bool StopRequested() const override { return keys_.stopped; }

 private:
  const SnapshotKeyboard& keys_;
};

// A program of its own (keyboard, screen, state) on a given clock, for a table of
// runs in one test.
struct FreshProgram {
  explicit FreshProgram(Clock& clock)
      : backend(keys), console(backend, keys, clock), converter(console) {}
  int Run(const std::vector<std::string>& parameters = {}) {
    return RunConverter(converter, parameters);
  }
  const ScreenBuffer& screen() const { return console.Screen(); }

  SnapshotKeyboard keys;
  QuietBackend backend;
  Console console;
  Converter converter;
};

class ConverterProgramTest : public ::testing::Test {
 protected:
  ConverterProgramTest() : backend(keys), console(backend, keys, clock), converter(console) {
    keys.Attach(console);
  }
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

  int Run(const std::vector<std::string>& parameters = {}) {
    return RunConverter(converter, parameters, &note);
  }
  const ScreenBuffer& screen() const { return console.Screen(); }
  ConverterState& state() { return converter.state; }

  // True when some prompt row seen while waiting for a key began with `text`.
  bool Asked(std::string_view text) const {
    for (const std::string& row : keys.prompts)
      if (row.starts_with(text)) return true;
    return false;
  }
  // How often the prompt was shown with an empty field: the row turns to the label
  // and blanks only once for each showing.
  int TimesAsked(std::string_view label) const {
    int count = 0;
    std::string_view last;
    for (const std::string& row : keys.prompts) {
      if (row != last && row.starts_with(label) &&
          row.find_first_not_of(' ', label.size()) == std::string::npos)
        ++count;
      last = row;
    }
    return count;
  }

  ScratchDirectory dir;
  SnapshotKeyboard keys;
  QuietBackend backend;
  FakeClock clock;
  Console console;
  Converter converter;
  std::string note;

 private:
  std::string previous_;
};

// The text of a row from `column`, `length` characters (code page 437 bytes).
inline std::string Cells(const ScreenBuffer& screen, int column, int row, int length) {
  return screen.RowText(row).substr(std::size_t(column - 1), std::size_t(length));
}

// True when every cell of the stretch has the attribute.
inline ::testing::AssertionResult AllAttributes(const ScreenBuffer& screen, int column, int row,
                                                int length, int attribute) {
  for (int c = column; c < column + length; ++c) {
    if (screen.AttrAt(c, row) != attribute) {
      return ::testing::AssertionFailure() << "row " << row << " column " << c << " has attribute "
                                           << int(screen.AttrAt(c, row)) << ", not " << attribute;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tarno::test
