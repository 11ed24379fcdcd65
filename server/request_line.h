// SPDX-License-Identifier: MIT
#pragma once
// A request file read into the request fields: its first line cut at two blanks into
// the copy word, the source and the destination, the names made from the destination,
// and its third line.

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// The lines of a request that are read: a request whose first three lines each end
// with a line end is written whole.
inline constexpr int kRequestLinesRead = 3;

// The pieces of a request's first line: the copy command ends at the first blank,
// the source path at the next one, the destination is the rest, blanks included.
struct RequestLine {
  std::string copyCommand;
  std::string sourcePath;
  std::string destinationPath;
};
RequestLine SplitRequestLine(std::string_view line);
// "A.TMP" for "C:\NODE1\A.B.C", "README.TMP" for "C:\NODE1\README".
std::string TempNameFor(std::string_view destination_path);
// The source path before its first separator: the drive the request reads from.
std::string DriveTextOf(std::string_view source_path);

// Clears the fields read from one request, and its open attempts; RequestName, the
// name the search found, stays.
void ClearRequestFields(RequestState& request);
// Reads the open request file from its start: line 1 into the copy command, the paths
// and the names made from the destination, line 3 into ThirdLine. The file stays open.
void ParseRequest(Server& server);

}  // namespace tarno
