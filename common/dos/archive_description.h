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
// the archive are read in all, and the program reads each archive in a process of its
// own whose memory and processor time are limited. Whatever is broken, encrypted,
// truncated, inflates without end or asks for memory without end gives "not read", with
// the reason, never a crash, a hang or a run that grows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/apart_reading.h"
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

// The format an archive is read as: the one its name says, so a ".ZIP" is read only
// as a ZIP (a 7-Zip archive named GAME.ZIP is not read, and no reader of another format
// meets it); a program (EXE) says none and is read by its content.
enum class ArchiveFormat {
  kNone,
  kZip,
  kLha,  // LZH, LHA
  kRar,  // RAR and RAR5
  kSevenZip,
  kCab,
  kAnyArchive,     // every format, an archive whatever it holds (tests, the fuzz target)
  kSelfExtractor,  // every format, by content; content none reads is no archive
};

enum class ArchiveReading {
  kNoArchive,      // not tried, or an EXE that is no self-extractor
  kNoDescription,  // an archive without a description member at its top level
  kDescription,    // `text` holds the member
  kNotRead,        // broken, encrypted, truncated, solid past the limit, or a bomb
};

// Why an archive was not read, for the report.
enum class ArchiveProblem {
  kNone,
  kNotItsFormat,    // its content is not the format its name says
  kDamaged,         // broken or cut short
  kEncrypted,       // its description member is encrypted
  kTooLong,         // its description member holds more than kDescriptionBytes
  kSolidPastLimit,  // reaching the member would unpack more than kSkippedBytes
  kReadPastLimit,   // reading it would take more than kReadBytes of it
  kTooManyMembers,  // more than kMostMembers members before the description
  kTooMuchMemory,   // its reading would take more than kReaderMemory of memory
  kTooSlow,         // its reading took more than kReaderSeconds of processor time
  kUnreadable,      // the file could not be opened or read (`error` holds the DOS number)
  kNotOrdinary,     // a directory, device or FIFO under an archive's name
  kNoReader,        // the reading process could not be started
  kStopped,         // a stop came while it was read
};

struct ArchiveDescription {
  ArchiveReading reading = ArchiveReading::kNoArchive;
  std::string text;                                // the member's bytes, at most kDescriptionBytes
  ArchiveProblem problem = ArchiveProblem::kNone;  // with kNotRead
  int error = 0;                                   // with kUnreadable: the DOS error number
};

// The most memory one archive's reading may take above what the program holds: each
// archive is read in a process of its own under this data limit (RLIMIT_DATA), as
// libarchive keeps no limit of its own (a 7-Zip header can declare millions of files).
inline constexpr std::uint64_t kReaderMemory = 48u << 20;
// The most processor time one archive's reading may take.
inline constexpr int kReaderSeconds = 10;

// By the extension of the last component of a DOS or host path, in any letter case.
ArchiveKind ArchiveKindOf(std::string_view name);
ArchiveFormat ArchiveFormatOf(std::string_view name);

// "it is damaged", "it is no ZIP archive", ... (for "GAME.ZIP not read: <reason>").
std::string ArchiveProblemText(const ArchiveDescription& description, ArchiveFormat format);

// Reads the description of the open file, from its start, in this process (no memory
// ceiling: for tests and the fuzz target).
ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveFormat format);
ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveKind kind);

// Asked while an archive is read in its own process; true ends the reading (a stop).
using ArchiveCancel = std::function<bool()>;

// The process a run reads its archives in, under kReaderMemory and kReaderSeconds for
// each archive: started at the first archive, kept for the next ones, made anew after
// one that ended it. The program serves it each archive's bytes, so it reads through
// any back-end and opens nothing itself.
class ArchiveReader {
 public:
  ArchiveReader();
  // The description of the open file, from its start.
  ArchiveDescription Read(FileReader& file, ArchiveFormat format,
                          const ArchiveCancel& cancelled = {});
  // For the file a DOS path names, through its drive. A name that is no archive's is
  // not opened; a file that is not there is no archive, one that cannot be opened or is
  // no ordinary file is not read.
  ArchiveDescription Read(std::string_view dos_path, const ArchiveCancel& cancelled = {});

 private:
  ApartReader apart_;
};

// The lines of a description member as a listing carries them: the text ends at its
// first Ctrl-Z (an art description keeps a record after it), lines end as in a DOS
// text file and are cut to 255 characters, each is cleaned as a listing line is and
// loses its leading space; lines left empty are dropped and at most kDescriptionLines
// are kept. The first is the description, the others its continuation text.
std::vector<std::string> DescriptionLines(std::string_view text);
// One line of a description member (without its line end) as DescriptionLines keeps
// it, in `cleaned` (`plain` is room for the work): empty when the line shows nothing.
std::string_view ShownDescriptionLine(std::string_view line, std::string& plain,
                                      std::string& cleaned);

}  // namespace tarno
