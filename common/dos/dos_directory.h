// SPDX-License-Identifier: MIT
#pragma once
// DOS directory search (find first / find next) over a host directory: DOS wildcard
// rules applied case-insensitively, an attribute mask, results sorted by name.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_back_end.h"
#include "common/dos/name_index.h"

namespace tarno {

// The directory part of a search pattern and the pattern after it, as a search splits
// them: at the last separator, or after a bare drive ("C:*.*"); the pattern without
// blanks at its end.
DosPathParts SearchParts(std::string_view dos_pattern);

class DirectorySearch {
 public:
  // Searches the directory part of dos_pattern for names matching its last component.
  // Mask 32 (archive) returns ordinary files only: regular files (symlinks followed),
  // no directories, devices, FIFOs, sockets, or hidden (dot) names; the hidden (2),
  // system (4) and directory (16) bits let those entries through too (devices, FIFOs
  // and sockets never). Results are sorted by name in byte order. Returns 0 when a
  // first entry was found, else the DOS error number (2 none matching or no such
  // file, 3 directory missing or drive unmapped; 18 "no more files" is given as 2).
  int FindFirst(std::string_view dos_pattern, std::uint8_t attribute_mask);
  // Returns 0 and moves to the next entry, or 18 when there are no more.
  int FindNext();
  // The entry found last; an empty one when the last search found none.
  const DirectoryEntry& Current() const;

 private:
  std::vector<DirectoryEntry> entries_;
  std::size_t index_ = 0;
};

// One directory's entries, read once, for many look-ups by plain name (a pass that
// looks up every entry of a listing on the CD-ROM): Find answers as
// FindFirst(directory + name, mask) answered at the time of Read, from memory, and
// says too whether the file can be opened for reading. No entry is opened to know it.
class DirectorySnapshot {
 public:
  // Reads the directory (a DOS path ending in a separator, or a bare drive "E:"): 0,
  // or the DOS error number of FindFirst (2 when it holds no entry the mask admits).
  int Read(std::string_view dos_directory, std::uint8_t attribute_mask);
  // The entry FindFirst would give first for the name, or null where it gives 2. A
  // name holding a wildcard, a separator or a NUL finds nothing. A name that is none
  // of the entries' own is looked for among their other names (an image's Joliet and
  // Rock Ridge names), as the look-up of a path does; `by_other_name`, when given, then
  // gets true.
  const SurveyedEntry* Find(std::string_view name, bool* by_other_name = nullptr) const;
  // The directory itself was found by another name of one of its path's directories.
  bool ReachedByOtherName() const { return reachedByOtherName_; }

 private:
  std::vector<SurveyedEntry> entries_;  // in the order the directory gave them
  NameIndex names_;                     // slot: the index into entries_
  NameIndex otherNames_;
  bool reachedByOtherName_ = false;
};

}  // namespace tarno
