// SPDX-License-Identifier: MIT
#pragma once
// Request files from the BBS nodes: found by the scan, opened (with retries while a
// node holds them), read, refused or their drive woken and the file delivered, and
// deleted.

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

void ScanRequests(Server& server);
// Handles the request file named by request.RequestName (its fields start empty).
void HandleRequest(Server& server);
void OpenRequestWithRetry(Server& server);
// At start-up: deletes the request files left from before, with one "REQ Error"
// line each (a request file already gone counts as deleted).
void DropStaleRequests(Server& server);

// The tail run to wake a drive that does not answer (through the built-in
// interpreter only).
std::string WakeDriveTail(std::string_view drive_text);

}  // namespace tarno
