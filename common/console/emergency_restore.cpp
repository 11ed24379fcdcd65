// SPDX-License-Identifier: MIT
#include "common/console/emergency_restore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "common/console/raw_mode.h"

namespace tarno {
namespace {

// The prepared restore lives here because signal handlers reach it.
struct Emergency {
  int fd = -1;     // the terminal whose termios is put back
  int outFd = -1;  // where the restore bytes go
  termios saved{};
  char bytes[128] = {};
  std::size_t length = 0;
  // EmergencyRestore uses the other fields only while this is non-zero; it is a volatile
  // sig_atomic_t because handlers read and change it.
  volatile std::sig_atomic_t armed = 0;
  // Worked out when arming, so that re-entering raw mode inside a handler needs only tcsetattr.
  termios raw{};
};
Emergency emergency;

std::terminate_handler previous_terminate = nullptr;
// Indexed by signal number.
struct sigaction previous_crash[32];

void OnCrash(int signal) {
  EmergencyRestore();
  // The signal is blocked while its handler runs, so the raise below takes effect on return and
  // meets the earlier handler put back here.
  if (signal > 0 && signal < 32) sigaction(signal, &previous_crash[signal], nullptr);
  raise(signal);
}

void OnTerminate() {
  EmergencyRestore();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void (*exit_finish)(void*) = nullptr;
void* exit_arg = nullptr;

void RunExitFinisher() {
  if (exit_finish != nullptr) {
    auto finish = exit_finish;
    // Cleared before the call, so the finisher cannot run twice.
    exit_finish = nullptr;
    finish(exit_arg);
  }
}

}  // namespace

void InstallSignalHandler(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, previous);
}

void SetExitFinisher(void (*finish)(void*), void* arg) {
  // atexit is called once only; RunExitFinisher looks up whatever finisher is current when the
  // process exits.
  static bool registered = false;
  if (!registered) {
    std::atexit(RunExitFinisher);
    registered = true;
  }
  exit_finish = finish;
  exit_arg = arg;
}

void ClearExitFinisher(void* arg) {
  // The comparison keeps a session that ends late from removing the finisher of another one.
  if (exit_arg == arg) {
    exit_finish = nullptr;
    exit_arg = nullptr;
  }
}

void ArmEmergencyRestore(int tty_fd, int out_fd, const termios& saved, std::string_view bytes) {
  // Disarmed while the fields change and armed again last, so that EmergencyRestore does nothing
  // in between.
  emergency.armed = 0;
  emergency.fd = tty_fd;
  emergency.outFd = out_fd;
  emergency.saved = saved;
  emergency.raw = RawModeFrom(saved);
  // Bytes beyond the 128 of the buffer are cut off.
  emergency.length = std::min(bytes.size(), sizeof emergency.bytes);
  std::memcpy(emergency.bytes, bytes.data(), emergency.length);
  emergency.armed = 1;
}

void DisarmEmergencyRestore() { emergency.armed = 0; }

bool EmergencyRestoreArmed() { return emergency.armed != 0; }

void EmergencyRestore() {
  if (!emergency.armed) return;
  // A later call then returns at once, for example when the abort in OnTerminate raises SIGABRT
  // and OnCrash runs.
  emergency.armed = 0;
  // The interrupted code may be about to read errno, so it is kept across the calls below.
  const int saved_errno = errno;
  std::size_t done = 0;
  while (done < emergency.length) {
    const ssize_t n = write(emergency.outFd, emergency.bytes + done, emergency.length - done);
    // A failed write ends only the loop; the termios are still put back.
    if (n <= 0) break;
    done += std::size_t(n);
  }
  tcsetattr(emergency.fd, TCSADRAIN, &emergency.saved);
  errno = saved_errno;
}

void ReenterRawModeAfterStop() {
  tcsetattr(emergency.fd, TCSADRAIN, &emergency.raw);
  emergency.armed = 1;
}

void InstallCrashHandlers() {
  static std::atomic<bool> installed{false};
  // A second installation would record OnCrash as its own predecessor, and a crash would then
  // re-raise into it without end.
  if (installed.exchange(true)) return;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    InstallSignalHandler(signal, OnCrash, &previous_crash[signal]);
  previous_terminate = std::set_terminate(OnTerminate);
}

}  // namespace tarno
