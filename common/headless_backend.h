#pragma once
// The console when standard output is not a terminal: nothing drawn, input lines from
// standard input, the journal and the final screen on standard output.

#include <memory>
#include <optional>
#include <string>

#include "common/console.h"

namespace tarno {

class HeadlessBackend : public ConsoleBackend {
 public:
  HeadlessBackend(int out_fd, bool final_screen, int video_mode)
      : outFd_(out_fd), finalScreen_(final_screen), videoMode_(video_mode) {}
  int VideoMode() const override { return videoMode_; }
  void Note(std::string_view line) override;
  void Finish(const ScreenBuffer& screen) override;  // once; later calls do nothing
  bool StopRequested() const override;

 private:
  int outFd_;
  bool finalScreen_;
  int videoMode_;
  bool finished_ = false;
};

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

 private:
  // Reads what is there (waiting up to timeout_ms, -1 without limit); false when
  // nothing more will come (end of input or a stop signal).
  bool Fill(int timeout_ms);
  std::optional<std::string> TakeLine(bool at_end);

  int fd_;
  std::string pending_;
  bool ended_ = false;
};

std::unique_ptr<ConsoleSession> OpenHeadlessSession(Clock& clock, const ConsoleOptions& options);

}  // namespace tarno
