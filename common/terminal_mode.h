#pragma once
// Terminal modes and the signals of the console. Handlers only set flags (and wake a
// poll through a pipe); the one exception is the emergency restore after a crash
// signal, which writes a prepared byte string with write(2), puts the saved termios
// back and re-raises. Everything here is process-wide, as signals are.

#include <termios.h>

#include <string>
#include <string_view>

namespace tarno {

// SIGINT, SIGTERM and SIGHUP set the stop flag; a second one while the program is
// still ending gives the terminal back and ends it at once, as Ctrl+C did on DOS.
// SIGWINCH sets the resize flag; SIGPIPE is ignored. Safe to call more than once.
void InstallStopSignals();
bool StopSignalArrived();
// Readable once any of the signals above arrived: add it to a poll to wake a wait.
int SignalWakeFd();
void DrainSignalWake();
// True once after each SIGWINCH (or a return from a suspension): the next frame repaints.
bool TakeRepaintFlag();
// For tests in forked children: clears the stop flag.
void ResetStopFlagForTest();

// The emergency restore string and the saved termios used on crash signals, at
// std::terminate and on a second stop signal. Armed while the terminal is in raw mode.
// `tty_fd` gets the termios back, `out_fd` the bytes.
void ArmEmergencyRestore(int tty_fd, int out_fd, const termios& saved, std::string_view bytes);
void DisarmEmergencyRestore();
void EmergencyRestore();  // async-signal-safe
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT: restore, then re-raise with the handler
// that was there before (so a sanitizer still reports). std::terminate restores too.
// SIGTSTP gives the terminal back before the stop and takes it again after SIGCONT.
void InstallCrashHandlers();

// The console to finish at exit(), so that a program that ends through exit() (a
// halt) still gives the terminal back or leaves its headless record. One at a time;
// pass null to clear (only when `arg` is the one registered).
void SetExitFinisher(void (*finish)(void*), void* arg);
void ClearExitFinisher(void* arg);

// Raw mode as the programs need it: no echo, no line editing, no flow control (Ctrl+S
// is an editing key), CR not turned into LF; ISIG kept, so Ctrl+C still raises SIGINT.
termios RawModeFrom(const termios& original);

class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode() { Leave(); }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  bool Saved() const { return saved_; }  // false when fd is no terminal
  const termios& Original() const { return original_; }
  bool Enter();
  void Leave();
  bool Active() const { return active_; }

 private:
  int fd_;
  termios original_{};
  bool saved_ = false;
  bool active_ = false;
};

}  // namespace tarno
