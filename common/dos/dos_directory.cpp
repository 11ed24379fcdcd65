// SPDX-License-Identifier: MIT
#include "common/dos/dos_directory.h"

#include <algorithm>

#include "common/dos/dos_drives.h"
#include "common/dos/host_back_end.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"

namespace tarno {
const DirectoryEntry& DirectorySearch::Current() const {
  static const DirectoryEntry none;
  return index_ < entries_.size() ? entries_[index_] : none;
}

int DirectorySearch::FindFirst(std::string_view dos_pattern, std::uint8_t attribute_mask) {
  entries_.clear();
  index_ = 0;
  // A NUL cuts nothing: such a pattern names no directory.
  if (dos_pattern.find('\0') != std::string_view::npos) return dos_error::kPathNotFound;

  // The directory part ends at the last separator, or after a bare drive ("C:*.*").
  const DosPathParts parts = SplitAtLastSeparator(dos_pattern);
  std::string directory(parts.directory);
  std::string_view pattern = parts.name;
  if (directory.empty() && dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    directory.assign(dos_pattern.substr(0, 2));
    pattern = dos_pattern.substr(2);
  }
  pattern = TrimTrailingBlanks(pattern);

  DrivePath where;
  if (directory.empty()) {
    where.backEnd = ActiveDosDrives().Host();
    where.path = ".";
  } else {
    where = ResolveOnDrive(directory, PathUse::kExisting);
    if (where.error != dos_error::kNone) {
      return where.error == dos_error::kFileNotFound ? dos_error::kPathNotFound : where.error;
    }
  }
  const int error = where.backEnd->Search(where.path, pattern, attribute_mask, entries_);
  if (error != dos_error::kNone) {
    entries_.clear();
    return error;
  }
  if (pattern.empty() || entries_.empty()) {
    entries_.clear();
    return dos_error::kFileNotFound;
  }
  std::sort(entries_.begin(), entries_.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.name != b.name ? a.name < b.name : a.hostName < b.hostName;
  });
  return dos_error::kNone;
}

int DirectorySearch::FindNext() {
  if (index_ >= entries_.size()) return dos_error::kNoMoreFiles;
  ++index_;
  return index_ < entries_.size() ? dos_error::kNone : dos_error::kNoMoreFiles;
}

int DirectorySnapshot::Read(std::string_view dos_directory, std::uint8_t attribute_mask) {
  entries_.clear();
  names_.Clear();
  DirectorySearch search;
  std::string pattern(dos_directory);
  pattern += "*.*";
  int found = search.FindFirst(pattern, attribute_mask);
  const int error = found;
  for (; found == dos_error::kNone; found = search.FindNext()) {
    names_.Add(search.Current().name, search.Current().hostName, entries_.size());
    entries_.push_back(search.Current());
  }
  names_.Sort();
  return error;
}

const DirectoryEntry* DirectorySnapshot::Find(std::string_view name) const {
  name = TrimTrailingBlanks(name);
  if (name.empty() || !IsPlainName(name) ||
      name.find_first_of(std::string_view("\\/\0:", 4)) != std::string_view::npos) {
    return nullptr;
  }
  const DirectoryEntry* first = nullptr;
  std::size_t first_slot = 0;
  for (const NameIndex::Name* match : names_.PlainMatches(name)) {
    if (first == nullptr || match->slot < first_slot) {
      first_slot = match->slot;
      first = &entries_[first_slot];
    }
  }
  return first;
}

}  // namespace tarno
