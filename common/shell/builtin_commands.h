// SPDX-License-Identifier: MIT
#pragma once
// The commands that the built-in interpreter carries itself, as COMMAND.COM did:
// COPY (one file) and DIR. Each writes its messages, with DOS line ends, to out_fd.

#include <string>
#include <vector>

#include "common/dos/dos_directory.h"

namespace tarno {

// COPY source [destination]: the destination may name a directory; without one the
// current directory is meant. Returns 0 or the DOS error number of the failure.
int BuiltInCopy(const std::vector<std::string>& arguments, int out_fd);

// DIR [path]: the path may name a directory, a drive ("E:"), a file or a wildcard
// pattern. Returns 0 or the DOS error number of the failure.
int BuiltInDir(const std::vector<std::string>& arguments, int out_fd);

// One line of a DIR listing without its line end: "NAME     EXT      1234 06-14-96  12:34p".
std::string DirectoryLine(const DirectoryEntry& entry);

}  // namespace tarno
