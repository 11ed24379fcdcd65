// SPDX-License-Identifier: MIT
#pragma once
// The console when standard output is not a terminal: nothing drawn, input lines from
// standard input, the journal and the final screen on standard output.

#include <memory>
#include <string>

#include "common/console/console.h"
#include "common/console/signals.h"

namespace tarno {

class HeadlessBackend : public ConsoleBackend {
 public:
  HeadlessBackend(int out_fd, bool final_screen, int video_mode)
      : outFd_(out_fd), finalScreen_(final_screen), videoMode_(video_mode) {}
  int VideoMode() const override { return videoMode_; }
  void Note(std::string_view line) override { NoteLine(line, LinePriority::kPlain); }
  // Where standard output is the journal, errors and warnings carry their priority.
  void NoteLine(std::string_view line, LinePriority priority) override;
  void Finish(const ScreenBuffer& screen) override;  // once; later calls do nothing
  bool StopRequested() const override;
  bool StopInsisted() const override { return StopSignalCount() > 1; }
  bool TakeReloadRequest() override { return TakeReloadSignal(); }

 private:
  int outFd_;
  bool finalScreen_;
  int videoMode_;
  bool finished_ = false;
};

std::unique_ptr<ConsoleSession> OpenHeadlessSession(Clock& clock, const ConsoleOptions& options);

}  // namespace tarno
