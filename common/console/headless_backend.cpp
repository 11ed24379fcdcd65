// SPDX-License-Identifier: MIT
#include "common/console/headless_backend.h"

#include <unistd.h>

#include <cerrno>

#include "common/console/emergency_restore.h"
#include "common/console/line_input.h"
#include "common/console/signals.h"
#include "common/console/video_mode.h"
#include "common/system/write_all.h"
#include "common/text/code_page_437.h"

namespace tarno {

// Runs a console without a terminal: notes are turned from code page 437 into UTF-8 and written as
// lines with their priority. OpenHeadlessSession installs the stop signals, then builds a session
// that owns the backend, the line input and the console joining them. Finish is reached from the
// session's destructor or from the exit finisher, and only the first call can write the screen
// dump.
void HeadlessBackend::NoteLine(std::string_view line, LinePriority priority) {
  WriteStreamLine(outFd_, Cp437ToUtf8(line), priority);
}

void HeadlessBackend::Finish(const ScreenBuffer& screen) {
  if (finished_) return;
  finished_ = true;
  if (finalScreen_) WriteAll(outFd_, screen.Dump());
}

bool HeadlessBackend::StopRequested() const { return StopSignalArrived(); }

namespace {

class HeadlessSession : public ConsoleSession {
 public:
  HeadlessSession(Clock& clock, const ConsoleOptions& options)
      : backend_(STDOUT_FILENO, options.finalScreenToStdout, VideoModeFromEnvironment()),
        input_(STDIN_FILENO),
        console_(backend_, input_, clock) {
    // exit() does not destroy local objects, so the destructor alone would miss that way out.
    SetExitFinisher([](void* self) { static_cast<HeadlessSession*>(self)->console_.Finish(); },
                    this);
  }
  ~HeadlessSession() override {
    // Unregistered first, so that exit() cannot call into a destroyed session.
    ClearExitFinisher(this);
    console_.Finish();
  }
  Console& Get() override { return console_; }
  bool Headless() const override { return true; }
  bool StopRequested() const override { return StopSignalArrived(); }

 private:
  // The console is given references to the backend and the input, so it is declared after them and
  // destroyed before them.
  HeadlessBackend backend_;
  LineInput input_;
  Console console_;
};

}  // namespace

std::unique_ptr<ConsoleSession> OpenHeadlessSession(Clock& clock, const ConsoleOptions& options) {
  InstallStopSignals();
  return std::make_unique<HeadlessSession>(clock, options);
}

}  // namespace tarno
