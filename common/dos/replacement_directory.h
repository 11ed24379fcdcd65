// SPDX-License-Identifier: MIT
#pragma once
// A directory of output files that replaces the directory of its name only once it is
// whole: it is made under a hidden temporary name beside the final one (a dot name,
// which no directory search returns), filled, synced once, and then swapped with the
// old directory in one step, so a reader sees the old tree or the new one and never
// a mixture; the old tree is removed after the swap. A full disc, a stop or a kill
// before that leaves the old directory as it was.
//
// The temporary is filled through the directory it was made as, held open, never by
// its name: whoever can write beside it may rename it or put a link in its place, and
// nothing is then written through that link. Before the swap its name is checked to
// still be that directory, and after it the final name; the swapped-in tree takes the
// mode a new directory gets.

#include <string>
#include <string_view>

namespace tarno {

struct DirectoryReplacement {
  DirectoryReplacement() = default;
  ~DirectoryReplacement();
  DirectoryReplacement(const DirectoryReplacement&) = delete;
  DirectoryReplacement& operator=(const DirectoryReplacement&) = delete;

  std::string finalPath;      // host path the directory takes at the end
  std::string temporaryPath;  // host path filled meanwhile; empty when none is pending
  int directory = -1;         // the temporary, open
  bool Pending() const { return !temporaryPath.empty(); }
};

// Makes the empty temporary beside host_path (a new name, never reused). 0, or the
// DOS error number: 5 when host_path exists and is not a directory (a file or a link
// of that name is never replaced), 3 when its parent is missing, 5 when the parent
// takes no new entry.
int BeginDirectoryReplacement(const std::string& host_path, DirectoryReplacement& replacement);
// A directory inside the temporary (one name: "DIR17"). 0, or the DOS error number.
int MakeDirectoryIn(const DirectoryReplacement& replacement, std::string_view name);
// A new file inside the temporary with these bytes ("FILEBONE.NA", or below one of its
// directories: "DIR17/FILES.BBS"). 0, or the DOS error number (101 for a full disc).
int WriteFileIn(const DirectoryReplacement& replacement, std::string_view relative,
                std::string_view bytes);
// Syncs the temporary's file system once, puts the temporary in place of the old
// directory and removes the old tree. 0, or the DOS error number (5 when the temporary
// or the final name was changed by someone else meanwhile); the temporary is then
// still pending and the old directory in place, except when the final name changed
// after the swap.
int CommitDirectoryReplacement(DirectoryReplacement& replacement);
// Removes a pending temporary with everything in it; the old directory stays.
void DiscardDirectoryReplacement(DirectoryReplacement& replacement);

}  // namespace tarno
