// SPDX-License-Identifier: MIT
#pragma once
// The requests the server refuses before anything runs for them: whatever a node
// writes into the request directory is outside input.

#include "common/dos/file_kind.h"
#include "server/server_state.h"

namespace tarno {

// The reasons that name HOST ON: what a request may reach without it.
inline constexpr const char* kSourceNotOnDriveReason =
    "the source is not a path on a mapped drive (X:\\...); HOST ON in TARNOREQ.CFG allows host "
    "and relative paths";
inline constexpr const char* kDestinationNotOnDriveReason =
    "the destination is not a path on a mapped drive (X:\\...); HOST ON in TARNOREQ.CFG allows "
    "host and relative paths";
inline constexpr const char* kSourceLeavesDriveReason =
    "a link leads the source out of its drive; HOST ON in TARNOREQ.CFG follows links out of the "
    "drives";
inline constexpr const char* kDestinationLeavesDriveReason =
    "a link leads the destination out of its drive; HOST ON in TARNOREQ.CFG follows links out of "
    "the drives";

// Why the parsed request is refused (a control character in line 1, a copy word other
// than COPY, a destination that names no file, is its own temporary, or is a file of
// the request directory or of the server; without HOST ON a path off the mapped drives
// or a destination directory that a link leads out of its drive; with CMNT a temporary
// that the comment command would not get as one argument), or nullptr when it may be
// served.
const char* RequestRefusal(const Server& server);

// The refusal of the destination's name in a directory of that identity (unknown when
// its look-up failed: then each of the server's own names is refused), or nullptr.
const char* DestinationDirectoryRefusal(const Server& server, const FileIdentity& directory);

// The same, and the drive's tree, for the directory the temporary is about to be made
// in, held open: what it passes is where the file goes, whatever a node swaps in under
// a name of the path after this look.
const char* TemporaryDirectoryRefusal(const Server& server, int directory_fd);

}  // namespace tarno
