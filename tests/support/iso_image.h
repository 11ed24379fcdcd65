// SPDX-License-Identifier: MIT
#pragma once
// ISO 9660 images built at test time with `xorriso -as mkisofs` from a small tree.

#include <stdlib.h>

#include <string>

#include "common/testing/file_bytes.h"

namespace tarno::test {

inline bool HaveXorriso() { return system("command -v xorriso >/dev/null 2>&1") == 0; }

// Builds `image` from directory `tree`; `options` are further mkisofs options ("-R -J").
// True when xorriso made it.
inline bool MakeIsoImage(const std::string& tree, const std::string& image,
                         const std::string& options = "") {
  const std::string command = "xorriso -as mkisofs -quiet " + options + " -o '" + image + "' '" +
                              tree + "' >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Sets the hidden (existence) bit in every directory record of `image` whose
// identifier is `identifier` ("HIDDEN.TXT;1" for a file, "SECRET" for a directory), as
// a disc mastered with hidden entries has it: xorriso cannot set the bit itself. The
// number of records marked (0 when there is none or the image could not be written).
inline int MarkRecordsHidden(const std::string& image, const std::string& identifier) {
  constexpr std::size_t kSector = 2048, kNameAt = 33, kNameLengthAt = 32, kFlagsAt = 25;
  std::string bytes = ReadFileBytes(image);
  int marked = 0;
  for (std::size_t at = bytes.find(identifier); at != std::string::npos;
       at = bytes.find(identifier, at + 1)) {
    if (at < kNameAt) continue;
    const std::size_t record = at - kNameAt;
    const auto length = static_cast<unsigned char>(bytes[record]);
    // A directory record, not a path table entry or file data that holds the same bytes:
    // its name length and its own length agree, and it lies within one sector.
    if (static_cast<unsigned char>(bytes[record + kNameLengthAt]) != identifier.size() ||
        length < kNameAt + identifier.size() || record % kSector + length > kSector)
      continue;
    bytes[record + kFlagsAt] = static_cast<char>(bytes[record + kFlagsAt] | 1);
    ++marked;
  }
  return WriteFileBytes(image, bytes) ? marked : 0;
}

}  // namespace tarno::test
