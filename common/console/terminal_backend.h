// SPDX-License-Identifier: MIT
#pragma once
// The console drawn on an xterm-compatible terminal: raw keyboard, frames through the
// terminal writer, the terminal given back on every way out.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/console/console.h"
#include "common/console/key_decoder.h"
#include "common/console/raw_mode.h"
#include "common/console/signals.h"
#include "common/console/terminal_writer.h"

namespace tarno {

// The smallest terminal the screen fits on.
bool TerminalBigEnough(int columns, int rows);
std::string TooSmallMessage(const char* program, int columns, int rows);

class TerminalBackend : public ConsoleBackend {
 public:
  static constexpr int kFrameIntervalMs = 16;  // about 60 frames a second

  TerminalBackend(int tty_fd, int out_fd, Clock& clock, const ConsoleOptions& options,
                  int video_mode);
  ~TerminalBackend() override { Restore(nullptr); }

  // Raw mode, the emergency restore, and the program screen when asked for; false
  // when tty_fd is no terminal.
  bool Start();

  void Present(const ScreenBuffer& screen, bool force) override;
  int VideoMode() const override { return videoMode_; }
  void EnterProgramScreen() override;
  void LeaveProgramScreen() override;
  void ReleaseTerminal() override;
  void ReclaimTerminal() override;
  void Finish(const ScreenBuffer& screen) override;
  bool StopRequested() const override { return StopSignalArrived(); }
  bool StopInsisted() const override { return StopSignalCount() > 1; }
  bool TakeReloadRequest() override { return TakeReloadSignal(); }

  // A wait for keys was woken by a signal: a resize repaints at once.
  void OnWake();
  // While the too-small message shows: waits for a resize or a stop signal, throwing
  // away what is typed (it was typed at a screen the user could not see).
  void HoldInputWhileHidden() override;

  // Bytes sent so far (for tests).
  std::uint64_t BytesSent() const { return bytesSent_; }
  int FramesSent() const { return frames_; }

 private:
  void Send(const std::string& bytes);
  // Gives the terminal back, after a last frame of `screen` when there is one.
  void Restore(const ScreenBuffer* screen);
  void Arm();
  void CheckSize();

  int ttyFd_, outFd_;
  Clock& clock_;
  ConsoleOptions options_;
  int videoMode_;
  RawMode raw_;
  TerminalWriter writer_;
  const ScreenBuffer* last_ = nullptr;
  std::uint64_t lastVersion_ = ~std::uint64_t(0);
  std::int64_t lastFrameMs_ = 0;
  bool started_ = false;
  bool alternate_ = false;
  bool programScreenLeft_ = false;
  bool released_ = false;
  bool finished_ = false;
  bool tooSmall_ = false;
  bool messageShown_ = false;
  std::uint64_t bytesSent_ = 0;
  int frames_ = 0;
};

// Bytes from the terminal: waits with poll on the terminal and on the signal pipe, so
// a stop signal ends a wait at once (nullopt) and a resize wakes it.
class TerminalBytes : public ByteSource {
 public:
  TerminalBytes(int fd, std::function<void()> on_wake) : fd_(fd), onWake_(std::move(on_wake)) {}
  std::optional<std::string> Read(int timeout_ms) override;
  int Descriptor() const override { return fd_; }

 private:
  int fd_;
  std::function<void()> onWake_;
};

// The terminal session on standard input and output, or null when they are not a
// terminal that can be put in raw mode.
std::unique_ptr<ConsoleSession> OpenTerminalSession(Clock& clock, const ConsoleOptions& options);

}  // namespace tarno
