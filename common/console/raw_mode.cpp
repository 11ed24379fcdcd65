// SPDX-License-Identifier: MIT
#include "common/console/raw_mode.h"

namespace tarno {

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
