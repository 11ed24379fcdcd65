// SPDX-License-Identifier: MIT
#pragma once
// The CD-ROM look-up (/L, /F, /X): the size and date of an entry taken from its file
// on the CD-ROM instead of the listing text. The directory of a pass is read once:
// every entry of a listing is looked up in the same directory, and a CD-ROM does not
// change under a pass, so the directory is searched once and each file opened once for
// its time stamp, however often the listing names it. The search and the open answer
// exactly as they would each time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/dos/dos_directory.h"
#include "converter/source_line.h"

namespace tarno {

class CdRomLookUp {
 public:
  // Forgets what was read: the next look-up reads the directory again.
  void Reset();
  // Whether the name can be answered from the directory read once (a plain name in a
  // directory that ends in a separator or is a bare drive); otherwise the caller
  // searches for it on its own.
  static bool Answers(std::string_view directory, std::string_view name);
  // The entry the search for directory + name (ordinary files) gives, or null.
  const DirectoryEntry* Find(std::string_view directory, std::string_view name);
  // The time stamp read when the found file was first opened. A file that could not
  // be opened (another program holds it locked) is tried again at its next look-up.
  template <typename Open>
  std::optional<std::uint32_t> Stamp(const DirectoryEntry& entry, Open open) {
    if (const auto known = stamps_.find(&entry); known != stamps_.end()) return known->second;
    const std::optional<std::uint32_t> stamp = open();
    if (stamp) stamps_.emplace(&entry, *stamp);
    return stamp;
  }

 private:
  bool read_ = false;
  std::string directory_;
  DirectorySnapshot snapshot_;
  std::unordered_map<const DirectoryEntry*, std::uint32_t> stamps_;
};

// Size and date of `entry` from the file cd_rom_path + entry.rawName on the CD-ROM: an
// ordinary file found by the search (mask 32) and opened for its time stamp, else the
// placeholders "00000000" and "00-00-00". True when the file was found.
bool LookUpOnCdRom(CdRomLookUp& look_up, std::string_view cd_rom_path, ListingEntry& entry);
// Opens the file for reading, as DOS had to, for its packed last-write time stamp;
// false when it cannot be opened (held by another program, say) or read. The
// directory run reads the stamps of the files it lists so too.
bool ReadFileTimeStamp(std::string_view dos_path, std::uint32_t& dos_time);

}  // namespace tarno
