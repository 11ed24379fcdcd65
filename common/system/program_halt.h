// SPDX-License-Identifier: MIT
#pragma once
// Thrown to end a program in an orderly way from deep inside a step (a fatal halt, the
// end of input at a prompt, the missing configuration file): main closes what is open,
// gives the terminal back, writes the note (if any) to standard error and exits with
// the code.

#include <string>

namespace tarno {

struct ProgramHalt {
  int exitCode = 0;
  std::string note;  // a line for standard error once the terminal is back
};

}  // namespace tarno
