// SPDX-License-Identifier: MIT
#pragma once
// An output file that replaces the file of its name only once it is whole. It is
// written under a hidden temporary name beside the final one (a dot name, which no
// directory search returns) and renamed over the old file at the end, so a full disc,
// a stop or a kill leaves the previous file as it was.

#include <string>
#include <string_view>

namespace tarno {

struct Replacement {
  std::string finalPath;      // host path the output takes at the end (a link's target)
  std::string temporaryPath;  // host path written meanwhile; empty when none is pending
  // The name is a character device (NUL, a terminal): written directly, as there is no
  // file to keep and a device is never replaced.
  bool direct = false;
  bool Pending() const { return !temporaryPath.empty(); }
};

// Resolves dos_path as a create would and makes an empty temporary beside it,
// exclusively (an existing name is never reused). Temporaries of this output that a
// killed run of this user left behind are removed first. 0, or the DOS error number: 3 for a
// missing directory or unmapped drive, 5 when the name is a directory, block device,
// FIFO or socket or the directory cannot be written. A character device, or an existing
// file in a directory that takes no new file, gives 0 with `direct` set and no
// temporary: it is written in place.
int BeginReplacement(std::string_view dos_path, Replacement& replacement);
// Gives the closed temporary the final name, replacing the old file (whose permission
// bits it takes) after the data has reached the disc. 0, or the DOS error number; the
// temporary is then still pending.
int CommitReplacement(Replacement& replacement);
// Deletes a pending temporary; the old file stays as it was.
void DiscardReplacement(Replacement& replacement);

}  // namespace tarno
