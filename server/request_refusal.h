// SPDX-License-Identifier: MIT
#pragma once
// The requests the server refuses before anything runs for them: whatever a node
// writes into the request directory is outside input.

#include "server/server_state.h"

namespace tarno {

// Why the parsed request is refused (a control character in line 1, a copy word other
// than COPY, a destination that names no file, is its own temporary, or is a file of
// the request directory or of the server), or nullptr when it may be served.
const char* RequestRefusal(const Server& server);

}  // namespace tarno
