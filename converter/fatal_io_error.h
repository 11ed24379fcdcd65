// SPDX-License-Identifier: MIT
#pragma once
// The converter's report of a failed open, as the DOS program gave it.

#include "converter/converter_state.h"

namespace tarno {

// The message for an error number, or empty for numbers that have none.
const char* FatalIoMessage(int code);

// Reports state.ioErrorCode: light grey, clear screen, the message on the first row;
// then closes the three converter files and ends the program by throwing
// ProgramHalt with the error number as the exit code (so a script sees the failure).
// Numbers above 101 halt the same way.
[[noreturn]] void FatalIoError(Converter& converter);
// The result of an open: 0 returns, any other code goes to ioErrorCode and FatalIoError.
void CheckOpen(Converter& converter, int code);

}  // namespace tarno
