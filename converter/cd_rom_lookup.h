// SPDX-License-Identifier: MIT
#pragma once
// The CD-ROM look-up (/L, /F, /X): the size and date of an entry taken from its file
// on the CD-ROM instead of the listing text. The directory of a pass is read once:
// every entry of a listing is looked up in the same directory, and a CD-ROM does not
// change under a pass, so each directory is surveyed once, with every file's size,
// date and whether it can be read, and no file is opened, however often the listing
// names it. The survey answers exactly as the search for each entry would.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/dos/dos_directory.h"
#include "converter/source_line.h"

namespace tarno {

class CdRomLookUp {
 public:
  // Forgets what was read: the next look-up reads its directory again.
  void Reset();
  // The ordinary file (mask 32) that a search for the DOS path gives first, from its
  // directory as surveyed at the first look-up there in the pass; null where the
  // search finds none, and for a name that holds a wildcard (no file can be opened
  // under it). `by_other_name`, when given, gets whether the file or its directory was
  // found only by its Joliet or Rock Ridge name (an image's ISO 9660 names differ).
  const SurveyedEntry* Find(std::string_view dos_path, bool* by_other_name = nullptr);
  // The DOS error of the directory of the last look-up when it could not be read (5 for
  // access, 100 for a bad disc or image record), else 0: such a directory is no empty
  // one, and the pass ends on it. A missing directory (3) holds nothing.
  int ReadError() const { return lastError_; }
  const std::string& LastDirectory() const { return lastDirectory_; }

 private:
  struct Survey {
    DirectorySnapshot snapshot;
    int error = 0;
  };
  std::map<std::string, Survey, std::less<>> snapshots_;
  const DirectorySnapshot* last_ = nullptr;  // the directory of the last look-up
  std::string lastDirectory_;
  int lastError_ = 0;
};

// Size and date of `entry` from the file cd_rom_path + entry.rawName on the CD-ROM: an
// ordinary file found by the search (mask 32) that this program may read, else the
// placeholders "00000000" and "00-00-00". True when the file was found. A file on a
// CD-ROM is locked by no other program, so none is opened to find out. A directory that
// cannot be read finds nothing; look_up.ReadError() then says why.
bool LookUpOnCdRom(CdRomLookUp& look_up, std::string_view cd_rom_path, ListingEntry& entry,
                   bool* by_other_name = nullptr);
// Opens the file for reading, as DOS had to, for its packed last-write time stamp;
// false when it cannot be opened (held by another program, say) or read. The
// directory run reads the stamps of the files it lists so.
bool ReadFileTimeStamp(std::string_view dos_path, std::uint32_t& dos_time);

}  // namespace tarno
