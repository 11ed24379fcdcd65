// SPDX-License-Identifier: MIT
#pragma once
// The terminal's termios modes: raw while a program draws, and what it gives back.

#include <termios.h>

namespace tarno {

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
