// SPDX-License-Identifier: MIT
#include "common/console/terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/console/emergency_restore.h"
#include "common/console/signals.h"
#include "common/console/video_mode.h"
#include "common/system/write_all.h"

namespace tarno {
namespace {

constexpr const char* kEnterAlternate = "\x1b[?1049h";
constexpr const char* kLeaveAlternate = "\x1b[?1049l";
// Leaving the alternate screen does not show the cursor on every terminal, so the
// cursor is shown and its shape reset last of all.
constexpr const char* kCursorBack = "\x1b[?25h\x1b[0 q";

}  // namespace

bool TerminalBigEnough(int columns, int rows) {
  return columns >= ScreenBuffer::kColumns && rows >= ScreenBuffer::kRows;
}

std::string TooSmallMessage(const char* program, int columns, int rows) {
  return std::string(program) + ": this terminal is " + std::to_string(columns) + " x " +
         std::to_string(rows) + "; the screen needs at least 80 x 25. Please make it larger.";
}

TerminalBackend::TerminalBackend(int tty_fd, int out_fd, Clock& clock,
                                 const ConsoleOptions& options, int video_mode)
    : ttyFd_(tty_fd),
      outFd_(out_fd),
      clock_(clock),
      options_(options),
      videoMode_(video_mode),
      raw_(tty_fd),
      writer_(video_mode == kVideoModeMonochrome) {}

void TerminalBackend::Send(const std::string& bytes) {
  if (WriteAll(outFd_, bytes) != 0) return;  // a terminal that is gone takes nothing more
  bytesSent_ += bytes.size();
}

// The string a crash signal writes: what Finish would send, without the last frame.
void TerminalBackend::Arm() {
  std::string bytes = "\x1b[0m";
  if (alternate_) bytes += kLeaveAlternate;
  bytes += kCursorBack;
  ArmEmergencyRestore(ttyFd_, outFd_, raw_.Original(), bytes);
}

bool TerminalBackend::Start() {
  if (started_) return true;
  if (!raw_.Enter()) return false;
  started_ = true;
  Arm();
  if (options_.alternateScreen) EnterProgramScreen();
  CheckSize();
  return true;
}

void TerminalBackend::CheckSize() {
  winsize size{};
  if (ioctl(outFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    tooSmall_ = false;  // a size it cannot tell is taken as large enough
    return;
  }
  const bool small = !TerminalBigEnough(size.ws_col, size.ws_row);
  if (small) {
    Send("\x1b[0m\x1b[H\x1b[2J" + TooSmallMessage(options_.programName, size.ws_col, size.ws_row));
    messageShown_ = true;
  }
  if (small || tooSmall_) writer_.Invalidate();
  tooSmall_ = small;
}

void TerminalBackend::Present(const ScreenBuffer& screen, bool force) {
  last_ = &screen;
  if (!started_ || finished_ || released_ || programScreenLeft_) return;
  if (TakeRepaintFlag()) {
    if (alternate_) Send(kEnterAlternate);  // back from a suspension, or harmless
    writer_.Invalidate();
    lastVersion_ = ~std::uint64_t(0);
    CheckSize();
    force = true;
  }
  if (tooSmall_) return;
  if (screen.Version() == lastVersion_) return;
  const std::int64_t now = clock_.MonotonicMilliseconds();
  if (!force && frames_ > 0 && now - lastFrameMs_ < kFrameIntervalMs) return;  // held back
  const std::string frame = writer_.Frame(screen);
  lastVersion_ = screen.Version();
  lastFrameMs_ = now;
  if (frame.empty()) return;
  Send(frame);
  ++frames_;
}

void TerminalBackend::OnWake() {
  if (last_ != nullptr) Present(*last_, true);
}

void TerminalBackend::HoldInputWhileHidden() {
  if (!started_ || finished_ || released_ || !tooSmall_) return;
  constexpr int kSizePollMs = 250;  // a resize also wakes the wait through the signal pipe
  while (tooSmall_ && !StopSignalArrived()) {
    pollfd fds[2] = {{ttyFd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    if (poll(fds, count, kSizePollMs) < 0 && errno != EINTR) return;
    if (count == 2 && (fds[1].revents & POLLIN)) DrainSignalWake();
    if (fds[0].revents & (POLLHUP | POLLERR)) return;  // the terminal is gone
    if (fds[0].revents & POLLIN) {
      char typed[256];
      if (read(ttyFd_, typed, sizeof typed) <= 0) return;
    }
    // The size is asked again after a resize (or on every turn without the signal pipe),
    // so the message is not sent again four times a second.
    if (TakeRepaintFlag() || count == 1) CheckSize();
  }
  if (last_ != nullptr) {
    lastVersion_ = ~std::uint64_t(0);
    Present(*last_, true);  // the screen comes back whole
  }
}

void TerminalBackend::EnterProgramScreen() {
  if (!started_ || alternate_) return;
  Send(kEnterAlternate);
  alternate_ = true;
  programScreenLeft_ = false;
  writer_.Invalidate();
  lastVersion_ = ~std::uint64_t(0);
  Arm();
}

// The user's own screen comes back as it was; nothing more is drawn over it.
void TerminalBackend::LeaveProgramScreen() {
  if (!started_ || !alternate_) return;
  Send(writer_.ResetAttributes() + kLeaveAlternate + kCursorBack);
  alternate_ = false;
  programScreenLeft_ = true;
  Arm();
}

// The child gets the terminal as the user had it: on the alternate screen that is the
// user's own screen, on the normal one the cursor where the program left it.
void TerminalBackend::ReleaseTerminal() {
  if (!started_ || released_ || finished_) return;
  std::string bytes = writer_.ResetAttributes();
  if (alternate_) {
    bytes += kLeaveAlternate;
  } else if (last_ != nullptr) {
    bytes += writer_.MoveCursor(last_->CursorColumn(), last_->CursorRow());
  }
  bytes += kCursorBack;
  Send(bytes);
  raw_.Leave();
  DisarmEmergencyRestore();  // the child owns the terminal now
  released_ = true;
}

void TerminalBackend::ReclaimTerminal() {
  if (!started_ || !released_ || finished_) return;
  raw_.Enter();
  if (alternate_) Send(kEnterAlternate);
  Arm();
  released_ = false;
  writer_.Invalidate();  // the child may have drawn anything
  lastVersion_ = ~std::uint64_t(0);
  CheckSize();
}

void TerminalBackend::Finish(const ScreenBuffer& screen) { Restore(&screen); }

void TerminalBackend::Restore(const ScreenBuffer* screen) {
  if (!started_ || finished_) return;
  if (released_) ReclaimTerminal();
  std::string bytes;
  if (screen != nullptr && !programScreenLeft_ && !tooSmall_) {
    bytes += writer_.Frame(*screen);
    // On the normal screen the last screen stays, the cursor where the program left it.
    if (!alternate_) bytes += writer_.MoveCursor(screen->CursorColumn(), screen->CursorRow());
  }
  bytes += writer_.ResetAttributes();
  if (alternate_) bytes += kLeaveAlternate;
  bytes += kCursorBack;
  Send(bytes);
  finished_ = true;
  alternate_ = false;
  raw_.Leave();
  DisarmEmergencyRestore();
}

std::optional<std::string> TerminalBytes::Read(int timeout_ms) {
  if (StopSignalArrived()) return std::nullopt;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  const int nfds = fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, nfds, timeout_ms);
  if (ready < 0) {
    if (errno != EINTR) return std::nullopt;
    if (StopSignalArrived()) return std::nullopt;
    if (onWake_) onWake_();
    return std::string();
  }
  if (nfds == 2 && (fds[1].revents & POLLIN)) {
    DrainSignalWake();
    if (StopSignalArrived()) return std::nullopt;
    if (onWake_) onWake_();
  }
  if (ready == 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return std::string();
  char buffer[256];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return std::string();
  if (n <= 0) return std::nullopt;  // the terminal is gone
  return std::string(buffer, std::size_t(n));
}

namespace {

class TerminalSession : public ConsoleSession {
 public:
  TerminalSession(Clock& clock, const ConsoleOptions& options)
      : backend_(STDIN_FILENO, STDOUT_FILENO, clock, options, VideoModeFromEnvironment()),
        bytes_(STDIN_FILENO, [this] { backend_.OnWake(); }),
        keys_(bytes_, clock),
        console_(backend_, keys_, clock) {}
  ~TerminalSession() override {
    ClearExitFinisher(this);
    console_.Finish();
  }
  bool Start() {
    if (!backend_.Start()) return false;
    SetExitFinisher([](void* self) { static_cast<TerminalSession*>(self)->console_.Finish(); },
                    this);
    return true;
  }
  Console& Get() override { return console_; }
  bool Headless() const override { return false; }
  bool StopRequested() const override { return StopSignalArrived(); }

 private:
  TerminalBackend backend_;
  TerminalBytes bytes_;
  DecodingKeySource keys_;
  Console console_;
};

}  // namespace

std::unique_ptr<ConsoleSession> OpenTerminalSession(Clock& clock, const ConsoleOptions& options) {
  InstallStopSignals();
  InstallCrashHandlers();
  auto session = std::make_unique<TerminalSession>(clock, options);
  if (!session->Start()) return nullptr;
  return session;
}

}  // namespace tarno
