// SPDX-License-Identifier: MIT
#pragma once
// Lines for the sysop on standard error, "tarnoreq: " first: what a configuration
// line does otherwise than meant, an event that failed, a directory that is missing,
// the start-up summary. Where standard error is the journal, errors and warnings
// carry their priority. While the status screen is on the terminal that standard
// error writes to, the lines would be drawn over: they are held and written once the
// terminal is given back.

#include <string_view>

#include "server/server_state.h"

namespace tarno {

void ReportError(Server& server, std::string_view text);
void ReportWarning(Server& server, std::string_view text);
void ReportNotice(Server& server, std::string_view text);
// The held lines, after the console has given the terminal back (main).
void WriteHeldReports(Server& server);

}  // namespace tarno
