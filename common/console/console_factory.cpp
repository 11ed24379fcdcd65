// SPDX-License-Identifier: MIT
#include "common/console/console_factory.h"

#include <unistd.h>

#include "common/console/headless_backend.h"
#include "common/console/terminal_backend.h"

namespace tarno {

// Opens a terminal session when standard input and output are both terminals; if that attempt
// yields null, the headless session is opened instead.
std::unique_ptr<ConsoleSession> OpenConsole(Clock& clock, const ConsoleOptions& options) {
  if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO)) {
    if (auto session = OpenTerminalSession(clock, options)) return session;
  }
  return OpenHeadlessSession(clock, options);
}

}  // namespace tarno
