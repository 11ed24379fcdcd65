#include "common/console/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "common/console/emergency_restore.h"

namespace tarno {
namespace {

// The flags live here because signal handlers reach them.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gRepaint = 0;
int gWakePipe[2] = {-1, -1};
std::atomic<bool> gStopInstalled{false};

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

void OnSuspend(int) {
  const bool was_armed = EmergencyRestoreArmed();
  const int saved_errno = errno;
  EmergencyRestore();
  std::signal(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  InstallSignalHandler(SIGTSTP, OnSuspend);
  if (was_armed) {
    ReenterRawModeAfterStop();
    gRepaint = 1;
    Wake();
  }
  errno = saved_errno;
}

}  // namespace

void InstallStopSignals() {
  if (gStopInstalled.exchange(true)) return;
  if (pipe(gWakePipe) == 0) {
    for (int fd : gWakePipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  InstallSignalHandler(SIGINT, OnStopSignal);
  InstallSignalHandler(SIGTERM, OnStopSignal);
  InstallSignalHandler(SIGHUP, OnStopSignal);
  InstallSignalHandler(SIGWINCH, OnResize);
  InstallSignalHandler(SIGTSTP, OnSuspend);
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

}  // namespace tarno
