// SPDX-License-Identifier: MIT
#pragma once
// The activity log: start line, date blocks, REQ lines, error lines and end block,
// opened for appending and closed around each block, with the one-second retries.
// Every step but OpenLogFile does nothing while logging is off.

#include <cstddef>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

enum class FieldAlignment { kLeft, kRight };
// Exactly width characters: the first width of a left-aligned text, spaces after a
// shorter one; spaces before a right-aligned one. A right-aligned text longer than
// width is kept whole (a size of more than 8 digits would be wrong cut).
std::string FitField(std::string_view text, std::size_t width, FieldAlignment alignment);

// The LOGS line at start-up: continues an existing log (waiting while another program
// holds it), creates a missing one, writes the start line and turns logging on.
void OpenLogFile(Server& server, std::string_view path);
// One try of the open for appending; on failure ReopenLogWhenFree.
void OpenLogForAppend(Server& server);
// One try of the close; on failure CloseLogWhenFree. A log that is not open counts
// as closed.
void CloseLog(Server& server);
void ReopenLogWhenFree(Server& server);
void CloseLogWhenFree(Server& server);

void LogDateBlock(Server& server);  // blank, "Date: ", blank, then CloseLog
void LogRequestLine(Server& server);
void LogRequestError(Server& server);
// A request refused or not delivered: LogRequestError, the reason in the journal line
// that follows it.
void LogRequestFailure(Server& server, std::string reason);
void LogDriveError(Server& server, int error);
void LogEndBlock(Server& server);  // OpenLogForAppend, blank, end line, blank, CloseLog
// The REQ line's text; the caller's field (the request's third line) is 20 wide
// unless told.
std::string RequestLineText(const Server& server, std::size_t caller_width = 20);

}  // namespace tarno
