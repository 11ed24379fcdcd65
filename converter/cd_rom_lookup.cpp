// SPDX-License-Identifier: MIT
#include "converter/cd_rom_lookup.h"

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/text_file.h"

namespace tarno {

void CdRomLookUp::Reset() {
  read_ = false;
  directory_.clear();
  stamps_.clear();
}

bool CdRomLookUp::Answers(std::string_view directory, std::string_view name) {
  if (directory.empty() || name.empty()) return false;
  const char last = directory.back();
  if (!IsDosSeparator(last) && last != ':') return false;
  for (char c : name) {
    if (c == '*' || c == '?' || c == ':' || c == '\0' || IsDosSeparator(c)) return false;
  }
  return true;
}

const DirectoryEntry* CdRomLookUp::Find(std::string_view directory, std::string_view name) {
  if (!read_ || directory_ != directory) {
    Reset();
    directory_ = directory;
    // An unreadable or empty directory finds nothing, as each search would.
    snapshot_.Read(directory, dos_attribute::kArchive);
    read_ = true;
  }
  return snapshot_.Find(name);
}

bool ReadFileTimeStamp(std::string_view dos_path, std::uint32_t& dos_time) {
  TextFile file;
  if (file.OpenRead(dos_path) != 0) return false;
  const bool read = file.GetTime(dos_time) == 0;
  file.Close();
  return read;
}

bool LookUpOnCdRom(CdRomLookUp& look_up, std::string_view cd_rom_path, ListingEntry& entry) {
  std::string path(cd_rom_path);
  path.append(entry.rawName.View());

  // Ordinary files only; a file that the search does not return, or that cannot be
  // opened, gets the placeholders.
  if (CdRomLookUp::Answers(cd_rom_path, entry.rawName.View())) {
    const DirectoryEntry* found = look_up.Find(cd_rom_path, entry.rawName.View());
    if (found != nullptr) {
      const std::optional<std::uint32_t> stamp =
          look_up.Stamp(*found, [&]() -> std::optional<std::uint32_t> {
            std::uint32_t read = 0;
            if (!ReadFileTimeStamp(path, read)) return std::nullopt;
            return read;
          });
      if (stamp) {
        SetFileSizeAndDate(found->size, *stamp, entry);
        return true;
      }
    }
    SetSizeAndDate("00000000", "00-00-00", entry);
    return false;
  }
  DirectorySearch search;
  std::uint32_t stamp = 0;
  if (search.FindFirst(path, dos_attribute::kArchive) == 0 && ReadFileTimeStamp(path, stamp)) {
    SetFileSizeAndDate(search.Current().size, stamp, entry);
    return true;
  }
  SetSizeAndDate("00000000", "00-00-00", entry);
  return false;
}

}  // namespace tarno
