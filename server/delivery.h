// SPDX-License-Identifier: MIT
#pragma once
// The delivery of a request that may be served: the copy under TempName beside the
// destination, the optional post-processing, the rename to the name the node waits
// for, and the line in the log.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// The outcome of a delivery for the request file: dealt with, abandoned by a stop, or
// put off because the server has no descriptor left (the request file then stays, for
// the next start or a later pass).
enum class Delivery { kDone, kAbandoned, kLater };

// Delivers the parsed request whose source answered with source_attributes. A
// destination that exists is kept: the new copy is deleted instead. The "REQ @ " line
// is written before the rename that hands the file over (a rename that then fails
// adds a "REQ Error" line); a request that gets no copy ends with the "REQ Error" line
// that says why.
Delivery Deliver(Server& server, std::uint8_t source_attributes);

// The tail of the comment command (CMNT) run on the temporary copy, from the directory
// the copy was made in: "/C " + the command + " ./" + the temporary's host name.
std::string CommentCommandTail(std::string_view comment_command, std::string_view temporary_name);

}  // namespace tarno
