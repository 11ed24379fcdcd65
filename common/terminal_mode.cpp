#include "common/terminal_mode.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace tarno {
namespace {

// The flags and the prepared restore live here because signal handlers reach them.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gRepaint = 0;
int gWakePipe[2] = {-1, -1};
std::atomic<bool> gStopInstalled{false};

struct Emergency {
  int fd = -1;     // the terminal whose termios is put back
  int outFd = -1;  // where the restore bytes go
  termios saved{};
  char bytes[128] = {};
  std::size_t length = 0;
  volatile std::sig_atomic_t armed = 0;
  termios raw{};
};
Emergency gEmergency;

std::terminate_handler gPreviousTerminate = nullptr;
struct sigaction gPreviousCrash[32];

void Wake() {
  if (gWakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &byte, 1);
    errno = saved;
  }
}

void OnStopSignal(int signal) {
  if (gStop) {
    // Asked twice: the program did not end in time, so end it now.
    EmergencyRestore();
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  gStop = 1;
  Wake();
}

void OnResize(int) {
  gRepaint = 1;
  Wake();
}

void OnCrash(int signal) {
  EmergencyRestore();
  if (signal > 0 && signal < 32) sigaction(signal, &gPreviousCrash[signal], nullptr);
  raise(signal);
}

void OnSuspend(int) {
  const bool was_armed = gEmergency.armed;
  const int saved_errno = errno;
  EmergencyRestore();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = OnSuspend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (was_armed) {
    tcsetattr(gEmergency.fd, TCSADRAIN, &gEmergency.raw);
    gEmergency.armed = 1;
    gRepaint = 1;
    Wake();
  }
  errno = saved_errno;
}

void OnTerminate() {
  EmergencyRestore();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
}

void Handle(int signal, void (*handler)(int), struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or poll returns EINTR
  sigaction(signal, &action, previous);
}

void (*gExitFinish)(void*) = nullptr;
void* gExitArg = nullptr;

void RunExitFinisher() {
  if (gExitFinish != nullptr) {
    auto finish = gExitFinish;
    gExitFinish = nullptr;
    finish(gExitArg);
  }
}

}  // namespace

void SetExitFinisher(void (*finish)(void*), void* arg) {
  static bool registered = false;
  if (!registered) {
    std::atexit(RunExitFinisher);
    registered = true;
  }
  gExitFinish = finish;
  gExitArg = arg;
}

void ClearExitFinisher(void* arg) {
  if (gExitArg == arg) {
    gExitFinish = nullptr;
    gExitArg = nullptr;
  }
}

void InstallStopSignals() {
  if (gStopInstalled.exchange(true)) return;
  if (pipe(gWakePipe) == 0) {
    for (int fd : gWakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  Handle(SIGINT, OnStopSignal);
  Handle(SIGTERM, OnStopSignal);
  Handle(SIGHUP, OnStopSignal);
  Handle(SIGWINCH, OnResize);
  // A journal or record whose reader went away is a write that fails, not the end of
  // the program (children start with the default again).
  std::signal(SIGPIPE, SIG_IGN);
}

bool StopSignalArrived() { return gStop != 0; }
int SignalWakeFd() { return gWakePipe[0]; }

void DrainSignalWake() {
  if (gWakePipe[0] < 0) return;
  char buffer[64];
  while (read(gWakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeRepaintFlag() {
  if (!gRepaint) return false;
  gRepaint = 0;
  return true;
}

void ResetStopFlagForTest() {
  gStop = 0;
  DrainSignalWake();
}

void ArmEmergencyRestore(int tty_fd, int out_fd, const termios& saved, std::string_view bytes) {
  gEmergency.armed = 0;
  gEmergency.fd = tty_fd;
  gEmergency.outFd = out_fd;
  gEmergency.saved = saved;
  gEmergency.raw = RawModeFrom(saved);
  gEmergency.length = std::min(bytes.size(), sizeof gEmergency.bytes);
  std::memcpy(gEmergency.bytes, bytes.data(), gEmergency.length);
  gEmergency.armed = 1;
}

void DisarmEmergencyRestore() { gEmergency.armed = 0; }

void EmergencyRestore() {
  if (!gEmergency.armed) return;
  gEmergency.armed = 0;
  const int saved_errno = errno;
  std::size_t done = 0;
  while (done < gEmergency.length) {
    const ssize_t n = write(gEmergency.outFd, gEmergency.bytes + done, gEmergency.length - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  tcsetattr(gEmergency.fd, TCSADRAIN, &gEmergency.saved);
  errno = saved_errno;
}

void InstallCrashHandlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    Handle(signal, OnCrash, &gPreviousCrash[signal]);
  Handle(SIGTSTP, OnSuspend);
  gPreviousTerminate = std::set_terminate(OnTerminate);
}

termios RawModeFrom(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A terminal found with neither line editing nor echo was left in raw mode by a run
// that could not give it back (killed with SIGKILL): giving that back would leave the
// shell unusable, so the end gives back a cooked mode instead, as `stty sane` would.
namespace {
termios CookedModeFrom(const termios& found) {
  termios cooked = found;
  cooked.c_iflag |= tcflag_t(BRKINT | ICRNL | IXON);
  cooked.c_iflag &= ~tcflag_t(INLCR | IGNCR);
  cooked.c_oflag |= tcflag_t(OPOST | ONLCR);
  cooked.c_lflag |= tcflag_t(ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN);
  cooked.c_lflag &= ~tcflag_t(ECHONL);
  return cooked;
}
}  // namespace

RawMode::RawMode(int fd) : fd_(fd) {
  saved_ = tcgetattr(fd_, &original_) == 0;
  if (saved_ && (original_.c_lflag & (ICANON | ECHO)) == 0) original_ = CookedModeFrom(original_);
}

bool RawMode::Enter() {
  if (!saved_) return false;
  if (active_) return true;
  const termios raw = RawModeFrom(original_);
  if (tcsetattr(fd_, TCSADRAIN, &raw) != 0) return false;
  active_ = true;
  return true;
}

void RawMode::Leave() {
  if (!active_) return;
  tcsetattr(fd_, TCSADRAIN, &original_);
  active_ = false;
}

}  // namespace tarno
