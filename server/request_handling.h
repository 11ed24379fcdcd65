// SPDX-License-Identifier: MIT
#pragma once
// Request files from the BBS nodes: found, parsed, the drive woken, the file
// delivered under a temporary name and renamed, logged, and the request deleted.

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
void ParseRequest(Server& server);
// Why the parsed request is refused before anything runs for it (a control character
// in line 1, a copy word other than COPY, a destination that is its own temporary or
// a request file), or nullptr when it may be served.
const char* RequestRefusal(const Server& server);
// Clears the fields read from one request, and its open attempts; RequestName, the
// name the search found, stays.
void ClearRequestFields(RequestState& request);
// "A.TMP" for "C:\NODE1\A.B.C", "README.TMP" for "C:\NODE1\README".
std::string TempNameFor(std::string_view destination_path);

// The pieces of a request's first line: the copy command ends at the first blank,
// the source path at the next one, the destination is the rest, blanks included.
struct RequestLine {
  std::string copyCommand;
  std::string sourcePath;
  std::string destinationPath;
};
RequestLine SplitRequestLine(std::string_view line);
// The directory part of a path up to and including its last separator ("" if none),
// and the name after it (all of it if none).
std::string DirectoryPartOf(std::string_view path);
std::string NamePartOf(std::string_view path);
// The source path before its first separator: the drive the request reads from.
std::string DriveTextOf(std::string_view source_path);

// The caller's text as the activity window and the log carry it: a control character
// (below 32) becomes "?", so neither a window row nor a terminal showing the log is
// driven by it.
std::string ShownText(std::string_view text);

// The command tails run for a request (through the built-in interpreter only).
std::string CopyCommandTail(const RequestState& request);
std::string WakeDriveTail(std::string_view drive_text);
std::string CommentCommandTail(std::string_view comment_command, const RequestState& request);

}  // namespace tarno
