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
  volatile std::sig_atomic_t armed = 0;
  termios raw{};
};
Emergency gEmergency;

std::terminate_handler gPreviousTerminate = nullptr;
struct sigaction gPreviousCrash[32];

void OnCrash(int signal) {
  EmergencyRestore();
  if (signal > 0 && signal < 32) sigaction(signal, &gPreviousCrash[signal], nullptr);
  raise(signal);
}

void OnTerminate() {
  EmergencyRestore();
  if (gPreviousTerminate != nullptr) gPreviousTerminate();
  std::abort();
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

void InstallSignalHandler(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal, &action, previous);
}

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

bool EmergencyRestoreArmed() { return gEmergency.armed != 0; }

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

void ReenterRawModeAfterStop() {
  tcsetattr(gEmergency.fd, TCSADRAIN, &gEmergency.raw);
  gEmergency.armed = 1;
}

void InstallCrashHandlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT})
    InstallSignalHandler(signal, OnCrash, &gPreviousCrash[signal]);
  gPreviousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace tarno
