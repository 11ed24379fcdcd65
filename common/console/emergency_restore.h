// SPDX-License-Identifier: MIT
#pragma once
// Giving the terminal back when the program cannot do it in order: after a crash
// signal, at std::terminate, on a second stop signal and at exit(). The restore writes
// a prepared byte string with write(2) and puts the saved termios back, so it is
// async-signal-safe. Everything here is process-wide, as signals are.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace tarno {

// The emergency restore string and the saved termios. Armed while the terminal is in
// raw mode. `tty_fd` gets the termios back, `out_fd` the bytes.
void ArmEmergencyRestore(int tty_fd, int out_fd, const termios& saved, std::string_view bytes);
void DisarmEmergencyRestore();
void EmergencyRestore();  // async-signal-safe
bool EmergencyRestoreArmed();
// After a stop (Ctrl+Z) and SIGCONT: raw mode again and the restore armed again, when it
// was armed before the stop. Async-signal-safe.
void ReenterRawModeAfterStop();

// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT: restore, then re-raise with the handler
// that was there before (so a sanitizer still reports). std::terminate restores too.
void InstallCrashHandlers();

// The console to finish at exit(), so that a program that ends through exit() (a
// halt) still gives the terminal back or leaves its headless record. One at a time;
// pass null to clear (only when `arg` is the one registered).
void SetExitFinisher(void (*finish)(void*), void* arg);
void ClearExitFinisher(void* arg);

// sigaction without SA_RESTART, so that a blocked read or poll returns EINTR.
void InstallSignalHandler(int signal, void (*handler)(int), struct sigaction* previous = nullptr);

}  // namespace tarno
