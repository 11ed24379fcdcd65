#pragma once
// The console drawn on an xterm-compatible terminal: raw keyboard, frames through the
// terminal writer, the terminal given back on every way out.

#include <memory>

#include "common/console.h"

namespace tarno {

// The BIOS video mode that the environment stands for: 7 (monochrome) when TERM is
// unset, empty or "dumb", or NO_COLOR is set to a non-empty value; 3 otherwise.
int VideoModeFor(const char* term, const char* no_color);
int VideoModeFromEnvironment();

// The terminal session on standard input and output, or null when they are not a
// terminal that can be put in raw mode.
std::unique_ptr<ConsoleSession> OpenTerminalSession(Clock& clock, const ConsoleOptions& options);

}  // namespace tarno
