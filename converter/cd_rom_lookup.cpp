// SPDX-License-Identifier: MIT
#include "converter/cd_rom_lookup.h"

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"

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

}  // namespace tarno
