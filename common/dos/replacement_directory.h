// SPDX-License-Identifier: MIT
#pragma once
// A directory of output files that replaces the directory of its name only once it is
// whole: it is made under a hidden temporary name beside the final one (a dot name,
// which no directory search returns), filled, synced once, and then swapped with the
// old directory in one step, so a reader sees the old tree or the new one and never
// a mixture; the old tree is removed after the swap. A full disc, a stop or a kill
// before that leaves the old directory as it was.

#include <string>
#include <string_view>

namespace tarno {

struct DirectoryReplacement {
  std::string finalPath;      // host path the directory takes at the end
  std::string temporaryPath;  // host path filled meanwhile; empty when none is pending
  bool Pending() const { return !temporaryPath.empty(); }
};

// Makes the empty temporary beside host_path (a new name, never reused). 0, or the
// DOS error number: 5 when host_path exists and is not a directory (a file or a link
// of that name is never replaced), 3 when its parent is missing, 5 when the parent
// takes no new entry.
int BeginDirectoryReplacement(const std::string& host_path, DirectoryReplacement& replacement);
// A directory inside the temporary (relative: "DIR17"). 0, or the DOS error number.
int MakeDirectoryIn(const DirectoryReplacement& replacement, std::string_view relative);
// A new file inside the temporary with these bytes. 0, or the DOS error number (101
// for a full disc).
int WriteFileIn(const DirectoryReplacement& replacement, std::string_view relative,
                std::string_view bytes);
// Syncs the temporary's file system once, puts the temporary in place of the old
// directory and removes the old tree. 0, or the DOS error number; the temporary is then
// still pending and the old directory in place.
int CommitDirectoryReplacement(DirectoryReplacement& replacement);
// Removes a pending temporary with everything in it; the old directory stays.
void DiscardDirectoryReplacement(DirectoryReplacement& replacement);

}  // namespace tarno
