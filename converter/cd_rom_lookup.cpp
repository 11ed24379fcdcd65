// SPDX-License-Identifier: MIT
#include "converter/cd_rom_lookup.h"

#include "common/dos/dos_attributes.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// Directories surveyed in one pass: a listing names one, a few odd lines another (a
// name holding a separator); past this many the surveys are read again as needed.
constexpr std::size_t kMostDirectories = 16;

}  // namespace

void CdRomLookUp::Reset() {
  snapshots_.clear();
  last_ = nullptr;
  lastDirectory_.clear();
  lastError_ = 0;
}

const SurveyedEntry* CdRomLookUp::Find(std::string_view dos_path, bool* by_other_name) {
  const DosPathParts parts = SearchParts(dos_path);
  if (last_ == nullptr || lastDirectory_ != parts.directory) {
    auto known = snapshots_.find(parts.directory);
    if (known == snapshots_.end()) {
      if (snapshots_.size() >= kMostDirectories) snapshots_.clear();
      known = snapshots_.emplace(std::string(parts.directory), Survey{}).first;
      // A missing or empty directory finds nothing, as each search would; one that
      // cannot be read is said.
      const int error = known->second.snapshot.Read(parts.directory, dos_attribute::kArchive);
      if (error != dos_error::kFileNotFound && error != dos_error::kPathNotFound)
        known->second.error = error;
    }
    last_ = &known->second.snapshot;
    lastDirectory_ = parts.directory;
    lastError_ = known->second.error;
  }
  const SurveyedEntry* found = last_->Find(parts.name, by_other_name);
  if (found != nullptr && by_other_name != nullptr && last_->ReachedByOtherName())
    *by_other_name = true;
  return found;
}

bool ReadFileTimeStamp(std::string_view dos_path, std::uint32_t& dos_time) {
  TextFile file;
  if (file.OpenRead(dos_path) != 0) return false;
  const bool read = file.GetTime(dos_time) == 0;
  file.Close();
  return read;
}

bool LookUpOnCdRom(CdRomLookUp& look_up, std::string_view cd_rom_path, ListingEntry& entry,
                   bool* by_other_name) {
  std::string path(cd_rom_path);
  path.append(entry.rawName.View());
  // Ordinary files only; a file that the search does not return, or that cannot be
  // read, gets the placeholders.
  const SurveyedEntry* found = look_up.Find(path, by_other_name);
  if (found == nullptr || !found->readable) {
    SetSizeAndDate("00000000", "00-00-00", entry);
    return false;
  }
  SetFileSizeAndDate(found->size, found->dosTime, entry);
  return true;
}

}  // namespace tarno
