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

// The outcome of a delivery for the request file: dealt with, or abandoned by a stop
// (the request file then stays).
enum class Delivery { kDone, kAbandoned };

// Delivers the parsed request whose source answered with source_attributes. A
// destination that exists is kept: the new copy is deleted instead. Ends with the
// "REQ @ " line, or the "REQ Error" line that says why no file arrived.
Delivery Deliver(Server& server, std::uint8_t source_attributes);

// The tail of the comment command (CMNT) run on the temporary copy.
std::string CommentCommandTail(std::string_view comment_command, const RequestState& request);

}  // namespace tarno
