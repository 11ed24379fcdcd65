// SPDX-License-Identifier: MIT
#pragma once
// Ctrl-Z, the mark that ends a DOS text: reading stops at the first one, a file opened
// for appending goes on from one near its end, and what follows the mark is either
// padding (more marks, blanks, NULs, line ends) or text that the reading leaves out.

#include <cstdint>

namespace tarno {

constexpr char kCtrlZ = 0x1A;

// Whether `c` may follow the mark without being text that reading left out.
constexpr bool IsPaddingAfterEnd(char c) {
  return c == kCtrlZ || c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0';
}

// Sets the position of `fd`, open for reading and writing, where appending goes on: the
// first Ctrl-Z of the file's last 128 bytes (the whole file when shorter), the file
// cut there, or else its end. Gives a DOS error number (0 when done).
int MoveToAppendPosition(int fd);

}  // namespace tarno
