// SPDX-License-Identifier: MIT
#include "common/dos/dos_directory.h"

#include <algorithm>

#include "common/dos/dos_drives.h"
#include "common/dos/host_back_end.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"

namespace tarno {
namespace {

// The back-end and its path for the directory part of dos_pattern, and the pattern
// after it: 0, or the error FindFirst gives for a directory it cannot search.
int SearchDirectory(std::string_view dos_pattern, DrivePath& where, std::string_view& pattern) {
  // A NUL cuts nothing: such a pattern names no directory.
  if (dos_pattern.find('\0') != std::string_view::npos) return dos_error::kPathNotFound;
  const DosPathParts parts = SearchParts(dos_pattern);
  const std::string_view directory = parts.directory;
  pattern = parts.name;
  // With no directory part the search skips drive resolution and asks the host back-end for ".".
  // "C:*.TXT" does not come this way, as its directory part is "C:".
  if (directory.empty()) {
    where.backEnd = ActiveDosDrives().Host();
    where.path = ".";
    return dos_error::kNone;
  }
  where = ResolveOnDrive(directory, PathUse::kExisting);
  if (where.error != dos_error::kNone) {
    // A missing directory is given as 3, which keeps it apart from the 2 of a directory that holds
    // no match. Other errors pass unchanged.
    return where.error == dos_error::kFileNotFound ? dos_error::kPathNotFound : where.error;
  }
  return dos_error::kNone;
}

// The order results come in: by name in byte order, then by host name.
bool SearchOrder(const DirectoryEntry& a, const DirectoryEntry& b) {
  // The host name settles ties between entries of equal name, which std::sort would otherwise
  // leave in no fixed order: with the same name, host file "A.txt" comes before "a.txt".
  return a.name != b.name ? a.name < b.name : a.hostName < b.hostName;
}

}  // namespace

DosPathParts SearchParts(std::string_view dos_pattern) {
  DosPathParts parts = SplitAtLastSeparator(dos_pattern);
  // Without a separator the split falls after the colon: "C:*.*" gives "C:" and "*.*".
  if (parts.directory.empty() && dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    parts.directory = dos_pattern.substr(0, 2);
    parts.name = dos_pattern.substr(2);
  }
  parts.name = TrimTrailingBlanks(parts.name);
  return parts;
}

const DirectoryEntry& DirectorySearch::Current() const {
  // Static, so the reference returned stays valid when there is no entry to refer to.
  static const DirectoryEntry none;
  return index_ < entries_.size() ? entries_[index_] : none;
}

int DirectorySearch::FindFirst(std::string_view dos_pattern, std::uint8_t attribute_mask) {
  entries_.clear();
  index_ = 0;
  DrivePath where;
  std::string_view pattern;
  if (const int error = SearchDirectory(dos_pattern, where, pattern); error != dos_error::kNone)
    return error;
  const int error = where.backEnd->Search(where.path, pattern, attribute_mask, entries_);
  if (error != dos_error::kNone) {
    entries_.clear();
    return error;
  }
  // Tested after the search, so that an error of the directory itself comes before the 2 that an
  // empty pattern gives.
  if (pattern.empty() || entries_.empty()) {
    entries_.clear();
    return dos_error::kFileNotFound;
  }
  std::sort(entries_.begin(), entries_.end(), SearchOrder);
  return dos_error::kNone;
}

int DirectorySearch::FindNext() {
  // The index stops at the size, so further calls keep giving 18. With three entries, two calls
  // give 0 and the third gives 18.
  if (index_ >= entries_.size()) return dos_error::kNoMoreFiles;
  ++index_;
  return index_ < entries_.size() ? dos_error::kNone : dos_error::kNoMoreFiles;
}

// Everything is cleared first, as the slots in both indexes are positions in entries_ and mean
// nothing for another directory's entries.
int DirectorySnapshot::Read(std::string_view dos_directory, std::uint8_t attribute_mask) {
  entries_.clear();
  names_.Clear();
  otherNames_.Clear();
  reachedByOtherName_ = false;
  // As FindFirst(dos_directory + "*.*") reads it, with the survey in place of the search.
  const std::string all = std::string(dos_directory) + "*.*";
  DrivePath where;
  std::string_view pattern;
  if (const int error = SearchDirectory(all, where, pattern); error != dos_error::kNone)
    return error;
  reachedByOtherName_ = where.byOtherName;
  if (const int error = where.backEnd->Survey(where.path, attribute_mask, entries_);
      error != dos_error::kNone) {
    entries_.clear();
    return error;
  }
  if (entries_.empty()) return dos_error::kFileNotFound;
  // Unsorted: Find takes the match a search would give first.
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    // From here on entries_ must not be reordered, or the slots would point at the wrong entries.
    names_.Add(entries_[at].name, entries_[at].hostName, at);
    for (const std::string& other : entries_[at].otherNames)
      otherNames_.Add(other, entries_[at].hostName, at);
  }
  return dos_error::kNone;
}

// The pointer given leads into entries_ and holds only until the next Read.
const SurveyedEntry* DirectorySnapshot::Find(std::string_view name, bool* by_other_name) const {
  if (by_other_name != nullptr) *by_other_name = false;
  name = TrimTrailingBlanks(name);
  // The length 3 keeps the NUL in the set; without it the literal would end after the slash.
  if (name.empty() || !IsPlainName(name) ||
      name.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos) {
    return nullptr;
  }
  const SurveyedEntry* first = nullptr;
  for (const NameIndex::Name* match : names_.PlainMatches(name)) {
    const SurveyedEntry& entry = entries_[match->slot];
    if (first == nullptr || SearchOrder(entry, *first)) first = &entry;
  }
  // An entry's own name wins over any other name, even one whose entry would sort earlier.
  if (first != nullptr || otherNames_.Size() == 0) return first;
  for (const NameIndex::Name* match : otherNames_.PlainMatches(name)) {
    const SurveyedEntry& entry = entries_[match->slot];
    if (first == nullptr || SearchOrder(entry, *first)) first = &entry;
  }
  if (first != nullptr && by_other_name != nullptr) *by_other_name = true;
  return first;
}

}  // namespace tarno
