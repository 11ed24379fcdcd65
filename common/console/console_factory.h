// SPDX-License-Identifier: MIT
#pragma once
// The real console of this process: a terminal when standard output (and standard
// input, which the keys come from) is one, else headless (input lines from standard
// input). Installs the handlers that give the terminal back on every way out: Finish,
// the session's destructor, exit(), std::terminate, stop and crash signals.

#include <memory>

#include "common/console/console.h"
#include "common/system/clock.h"

namespace tarno {

std::unique_ptr<ConsoleSession> OpenConsole(Clock& clock, const ConsoleOptions& options);

}  // namespace tarno
