// SPDX-License-Identifier: MIT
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
volatile std::sig_atomic_t stop_arrived = 0;
volatile std::sig_atomic_t repaint_wanted = 0;
volatile std::sig_atomic_t reload_wanted = 0;
// Set before the handlers can run, read by them.
volatile std::sig_atomic_t stops_before_exit = 1;
volatile std::sig_atomic_t hangup_reloads = 0;
int wake_pipe[2] = {-1, -1};
std::atomic<bool> stop_installed{false};

void Wake() {
  if (wake_pipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);
    errno = saved;
  }
}

void OnStopSignal(int signal) {
  if (signal == SIGHUP && hangup_reloads) {
    reload_wanted = 1;
    Wake();
    return;
  }
  if (stop_arrived >= stops_before_exit) {
    // Asked twice: the program did not end in time, so end it now.
    EmergencyRestore();
    std::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  stop_arrived = stop_arrived + 1;
  Wake();
}

void OnResize(int) {
  repaint_wanted = 1;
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
    repaint_wanted = 1;
    Wake();
  }
  errno = saved_errno;
}

}  // namespace

void InstallStopSignals() {
  if (stop_installed.exchange(true)) return;
  if (pipe(wake_pipe) == 0) {
    for (int fd : wake_pipe) {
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

bool StopSignalArrived() { return stop_arrived != 0; }
int StopSignalCount() { return stop_arrived; }

void SetStopSignalRule(int stops_before_exit_now, bool hangup_reloads_now) {
  stops_before_exit = stops_before_exit_now < 1 ? 1 : stops_before_exit_now;
  hangup_reloads = hangup_reloads_now ? 1 : 0;
}

bool TakeReloadSignal() {
  if (!reload_wanted) return false;
  reload_wanted = 0;
  return true;
}
int SignalWakeFd() { return wake_pipe[0]; }

void DrainSignalWake() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool TakeRepaintFlag() {
  if (!repaint_wanted) return false;
  repaint_wanted = 0;
  return true;
}

void ResetStopFlagForTest() {
  stop_arrived = 0;
  reload_wanted = 0;
  DrainSignalWake();
}

}  // namespace tarno
