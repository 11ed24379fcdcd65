// SPDX-License-Identifier: MIT
#pragma once
// Keys from standard input when it is no terminal: whole lines.

#include <optional>
#include <string>

#include "common/console/keyboard.h"

namespace tarno {

// Line-oriented input from a file descriptor (standard input). A line ends at LF, a
// CR before it is dropped, a last line without LF still counts; UTF-8 is taken back
// to code page 437 (characters it lacks dropped). Waits with poll, also on the stop
// signal's pipe, so a stop ends a wait at once and the end of input is never spun on.
class LineInput : public KeySource {
 public:
  explicit LineInput(int fd) : fd_(fd) {}
  bool KeyWaiting() override;  // a whole line ready without waiting
  int ReadKey() override;      // the first character of the next line, Enter for an empty one
  bool LineOriented() const override { return true; }
  std::optional<std::string> ReadWholeLine() override;
  int WaitDescriptor() const override { return ended_ ? -1 : fd_; }

 private:
  // Reads what is there (waiting up to timeout_ms, -1 without limit); false when
  // nothing more will come (end of input or a stop signal).
  bool Fill(int timeout_ms);
  std::optional<std::string> TakeLine(bool at_end);

  int fd_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace tarno
