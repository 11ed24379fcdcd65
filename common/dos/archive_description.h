// SPDX-License-Identifier: MIT
#pragma once
// The description that travels inside an archive: FILE_ID.DIZ (else DESC.SDI) at the
// archive's top level, the member BBS file-area tools read for an upload. Archives are
// read with libarchive from the bytes the drive's back-end gives (so a file on an
// image drive is read like one on a host drive), with a seek under the reader, so a
// ZIP's central directory is read without streaming the archive. Nothing is ever
// unpacked to disk.
//
// An archive is untrusted input: the member is read up to kDescriptionBytes, at most
// kSkippedBytes are decompressed to pass the members before it, at most kReadBytes of
// the archive are read in all. Whatever is broken, encrypted, truncated or inflates
// without end gives "not read", never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/drive_back_end.h"

namespace tarno {

// The most of the member that is read; a member that holds more is no description.
inline constexpr std::size_t kDescriptionBytes = 64 * 1024;
// The most that is decompressed to pass the members before it (solid archives).
inline constexpr std::uint64_t kSkippedBytes = 16u << 20;
// The most of the archive's own bytes that are read (seeks are free).
inline constexpr std::uint64_t kReadBytes = 32u << 20;
// The most members looked at.
inline constexpr std::size_t kMostMembers = 65536;
// The most lines a description keeps.
inline constexpr std::size_t kDescriptionLines = 30;

// What a file's name says it may be.
enum class ArchiveKind {
  kNone,           // not a kind libarchive reads: never opened (ARJ, ARC, ZOO too)
  kArchive,        // ZIP, LZH, LHA, RAR, 7Z, CAB
  kSelfExtractor,  // EXE: an archive only when its content says so
};

enum class ArchiveReading {
  kNoArchive,      // not tried, or an EXE that is no self-extractor
  kNoDescription,  // an archive without a description member at its top level
  kDescription,    // `text` holds the member
  kNotRead,        // broken, encrypted, truncated, solid past the limit, or a bomb
};

struct ArchiveDescription {
  ArchiveReading reading = ArchiveReading::kNoArchive;
  std::string text;  // the member's bytes, at most kDescriptionBytes
  // Why an archive was not read, for the report that names it ("it is encrypted").
  std::string reason = {};
};

// By the extension of the last component of a DOS or host path, in any letter case.
ArchiveKind ArchiveKindOf(std::string_view name);

// Reads the description of the open file, from its start.
ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveKind kind);
// The same for the file a DOS path names, through its drive. A name that is no
// archive's is not opened; a file that is not there is no archive, one that cannot
// be opened or is no ordinary file is not read.
ArchiveDescription ReadArchiveDescription(std::string_view dos_path);

// The lines of a description member as a listing carries them: the text ends at its
// first Ctrl-Z (an art description keeps a record after it), lines end as in a DOS
// text file and are cut to 255 characters, each is cleaned as a listing line is and
// loses its leading space; lines left empty are dropped and at most kDescriptionLines
// are kept. The first is the description, the others its continuation text.
std::vector<std::string> DescriptionLines(std::string_view text);

}  // namespace tarno
