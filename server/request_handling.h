#pragma once
// Request files from the BBS nodes: found, parsed, the drive woken, the file
// delivered under a temporary name and renamed, logged, and the request deleted.

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

void ScanRequests(Server& server);
void HandleRequest(Server& server);
void OpenRequestWithRetry(Server& server);
void ParseRequest(Server& server);
// Clears the fields of one request (each request file starts with empty fields).
void ClearRequestFields(RequestState& request);
// "A.TMP" for "C:\NODE1\A.B.C", "README.TMP" for "C:\NODE1\README".
std::string TempNameFor(std::string_view destination_path);

}  // namespace tarno
