// SPDX-License-Identifier: MIT
#include "common/dos/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "common/dos/apart_reading.h"
#include "common/dos/dos_drives.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/description_text.h"
#include "common/text/listing_line.h"

namespace tarno {

namespace {

// Finds the description inside an archive: a top-level FILE_ID.DIZ, or else DESC.SDI. The
// extension of the name picks the libarchive readers, whose callbacks draw bytes through one
// ArchiveSource per reading, which also remembers why a read failed. ArchiveReader has this done
// in a separate process: ReadSent reads there and packs the outcome into bytes, which the calling
// side checks and unpacks. Limits on bytes read, bytes unpacked in passing, members and
// description size each end a reading with their own ArchiveProblem. DescriptionLines turns the
// text into lines to show.
constexpr std::size_t kBlock = 64 * 1024;  // what one read of the archive asks for
constexpr std::size_t kLongestLine = 255;  // a DOS text line, as the listings read it
constexpr char kCtrlZ = 26;

// The archive's bytes as libarchive asks for them: reads through the drive's
// back-end, counted against kReadBytes; seeks and skips move the back-end's position.
struct ArchiveSource {
  FileReader& file;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::uint64_t read = 0;
  bool failed = false;     // a read failed: `error` holds its DOS number
  bool pastLimit = false;  // a read would go past kReadBytes
  int error = 0;
  std::vector<char> block = std::vector<char>(kBlock);
};

// The limit is tested before the read, not after, so `read` can pass kReadBytes by less than one
// block. The cause of a refusal is kept in the source, because libarchive hands its callers just a
// general failure; Failure looks it up there. A read of 0 bytes tells libarchive that the file has
// ended.
la_ssize_t ReadBlock(struct archive* archive, void* data, const void** block) {
  auto& source = *static_cast<ArchiveSource*>(data);
  if (source.read >= kReadBytes) {
    source.pastLimit = true;
    archive_set_error(archive, EFBIG, "archive read past its limit");
    return ARCHIVE_FATAL;
  }
  std::size_t got = 0;
  if (const int error = source.file.Read(source.block.data(), source.block.size(), got);
      error != dos_error::kNone) {
    source.failed = true;
    source.error = error;
    archive_set_error(archive, EIO, "archive unreadable");
    return ARCHIVE_FATAL;
  }
  source.position += got;
  source.read += got;
  *block = source.block.data();
  return static_cast<la_ssize_t>(got);
}

// SEEK_SET leaves the base at 0. A target before the start is refused, one past the end is cut to
// the size. The sum is unsigned and wraps for a negative offset: with size 1000, SEEK_END and -22
// it gives 978.
la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto& source = *static_cast<ArchiveSource*>(data);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(source.position);
  if (whence == SEEK_END) base = static_cast<la_int64_t>(source.size);
  if (offset < -base) return ARCHIVE_FATAL;
  const std::uint64_t target = std::min<std::uint64_t>(
      static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(offset), source.size);
  if (source.file.Seek(target) != dos_error::kNone) return ARCHIVE_FATAL;
  source.position = target;
  return static_cast<la_int64_t>(target);
}

// The return value is how far the position really moved, which may be less than asked for. On 0
// libarchive reads the bytes and drops them, so a seek that fails here costs reading but does not
// end the archive.
la_int64_t SkipOn(struct archive*, void* data, la_int64_t request) {
  auto& source = *static_cast<ArchiveSource*>(data);
  if (request <= 0) return 0;
  const std::uint64_t step =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(request), source.size - source.position);
  if (source.file.Seek(source.position + step) != dos_error::kNone) return 0;  // read instead
  source.position += step;
  return static_cast<la_int64_t>(step);
}

struct ArchiveFree {
  void operator()(struct archive* archive) const { archive_read_free(archive); }
};

// Formats whose members are passed by decompressing them (solid blocks, folders):
// those bytes are counted. ZIP (through its central directory) and LHA pass a member
// with a seek.
bool PassesByDecompressing(int format) {
  // The mask drops the bits that tell the variants of a format apart, so each variant falls under
  // its family's case.
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return true;
    default: return false;
  }
}

// Reads the current member whole into `text`: kNone, or why it cannot be taken.
ArchiveProblem ReadMember(struct archive* archive, struct archive_entry* entry, std::string& text) {
  text.clear();
  if (archive_entry_is_encrypted(entry) != 0) return ArchiveProblem::kEncrypted;
  // A declared size over the limit is refused before anything is unpacked. The size may be missing
  // or wrong, so the loop below counts what really comes out as well. Exactly kDescriptionBytes is
  // still accepted by both tests.
  if (archive_entry_size_is_set(entry) != 0 &&
      archive_entry_size(entry) > static_cast<la_int64_t>(kDescriptionBytes)) {
    return ArchiveProblem::kTooLong;
  }
  char buffer[4096];
  for (;;) {
    const la_ssize_t got = archive_read_data(archive, buffer, sizeof buffer);
    // Warnings are negative too, so data that libarchive delivers only with a warning counts as
    // damaged.
    if (got < 0) return ArchiveProblem::kDamaged;
    if (got == 0) return ArchiveProblem::kNone;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kDescriptionBytes) return ArchiveProblem::kTooLong;  // inflates on
  }
}

// Moves past the current member: kNone, or why the archive cannot be read on (passing
// it would decompress more than is left of kSkippedBytes).
ArchiveProblem PassMember(struct archive* archive, struct archive_entry* entry,
                          std::uint64_t& skipped) {
  // Encrypted members cannot be unpacked here, as no password is ever given, and directories have
  // no data: both are left to libarchive's own skip, along with the formats that pass a member by
  // seeking.
  if (!PassesByDecompressing(archive_format(archive)) || archive_entry_is_encrypted(entry) != 0 ||
      archive_entry_filetype(entry) == AE_IFDIR) {
    return archive_read_data_skip(archive) == ARCHIVE_OK ? ArchiveProblem::kNone
                                                         : ArchiveProblem::kDamaged;
  }
  char buffer[16384];
  for (;;) {
    const la_ssize_t got = archive_read_data(archive, buffer, sizeof buffer);
    if (got < 0) return ArchiveProblem::kDamaged;
    if (got == 0) return ArchiveProblem::kNone;
    // `skipped` belongs to the caller and runs on over the whole archive, so a thousand members of
    // 1 MiB weigh as much as one of 1000 MiB.
    skipped += static_cast<std::uint64_t>(got);
    if (skipped > kSkippedBytes) return ArchiveProblem::kSolidPastLimit;
  }
}

// What a member means to the search: FILE_ID.DIZ ends it, DESC.SDI is held in reserve, and the
// others are passed.
enum class Member { kOther, kFileId, kDescSdi };

Member MemberOf(struct archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  // The plain name is null when it cannot be given in the current locale; the UTF-8 form may still
  // be there.
  if (path == nullptr) path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) return Member::kOther;
  std::string_view name(path);
  // Only this one prefix is taken off, and the rest must match whole: "./file_id.diz" is found,
  // "DOCS/FILE_ID.DIZ" is not.
  if (name.starts_with("./")) name.remove_prefix(2);
  const auto type = archive_entry_filetype(entry);
  // Type 0 means that the archive states no type, and such a member is let through as a file.
  if (type != 0 && type != AE_IFREG) return Member::kOther;
  if (EqualsIgnoringAsciiCase(name, "FILE_ID.DIZ")) return Member::kFileId;
  if (EqualsIgnoringAsciiCase(name, "DESC.SDI")) return Member::kDescSdi;
  return Member::kOther;
}

// For outcomes without a problem: a description (which may be empty), no description, or no
// archive at all.
ArchiveDescription Reading(ArchiveReading reading, std::string text = {}) {
  return {reading, std::move(text), ArchiveProblem::kNone, 0};
}

// `error` is a DOS error number and goes with kUnreadable; the other problems leave it 0.
ArchiveDescription NotRead(ArchiveProblem problem, int error = 0) {
  return {ArchiveReading::kNotRead, {}, problem, error};
}

// What a failure of libarchive was: the source's own limit or error, memory that ran
// out, or else a damaged archive.
ArchiveDescription Failure(struct archive* archive, const ArchiveSource& source,
                           ArchiveProblem otherwise = ArchiveProblem::kDamaged) {
  // The source's own flags come first: once ReadBlock has refused, libarchive's error may merely
  // be a consequence, and `otherwise` would blame the archive for a disk error or for the read
  // limit.
  if (source.pastLimit) return NotRead(ArchiveProblem::kReadPastLimit);
  if (source.failed) return NotRead(ArchiveProblem::kUnreadable, source.error);
  if (archive_errno(archive) == ENOMEM) return NotRead(ArchiveProblem::kTooMuchMemory);
  return NotRead(otherwise);
}

// The readers of a format: only the one the name says, or all of them.
void SupportFormat(struct archive* archive, ArchiveFormat format) {
  // A self-extractor's name does not say which format follows its program part, so every reader
  // gets to look at it.
  const bool any = format == ArchiveFormat::kAnyArchive || format == ArchiveFormat::kSelfExtractor;
  // The seekable ZIP reader only: it goes by the central directory, so a member is
  // passed with a seek and an archive cut short is seen as such.
  if (any || format == ArchiveFormat::kZip) archive_read_support_format_zip_seekable(archive);
  if (any || format == ArchiveFormat::kLha) archive_read_support_format_lha(archive);
  if (any || format == ArchiveFormat::kRar) {
    archive_read_support_format_rar(archive);
    archive_read_support_format_rar5(archive);
  }
  if (any || format == ArchiveFormat::kSevenZip) archive_read_support_format_7zip(archive);
  if (any || format == ArchiveFormat::kCab) archive_read_support_format_cab(archive);
}

ArchiveDescription ReadOpenArchive(FileReader& file, ArchiveFormat format) {
  EntryInfo info;
  if (const int error = file.Info(info); error != dos_error::kNone)
    return NotRead(ArchiveProblem::kUnreadable, error);
  if (!info.regular) return NotRead(ArchiveProblem::kNotOrdinary);
  // ArchiveSource starts counting at position 0, so the file must stand there too, wherever an
  // earlier use left it.
  if (const int error = file.Rewind(); error != dos_error::kNone)
    return NotRead(ArchiveProblem::kUnreadable, error);

  // Declared before the archive handle, and so destroyed after it: libarchive holds a pointer to
  // `source` and may still use it while the handle is being freed.
  ArchiveSource source{file, info.size};
  const std::unique_ptr<struct archive, ArchiveFree> owner(archive_read_new());
  struct archive* const archive = owner.get();
  if (archive == nullptr) return NotRead(ArchiveProblem::kTooMuchMemory);
  // No decompression filter is registered, so an archive wrapped in an outer gzip or similar layer
  // is not unwrapped; the format readers see the file's bytes as they are.
  archive_read_support_filter_none(archive);
  SupportFormat(archive, format);
  archive_read_set_read_callback(archive, ReadBlock);
  archive_read_set_seek_callback(archive, SeekTo);
  archive_read_set_skip_callback(archive, SkipOn);
  archive_read_set_callback_data(archive, &source);
  if (archive_read_open1(archive) != ARCHIVE_OK) {
    // No reader took the content: an EXE that is no self-extractor is just a program;
    // an archive is not what its name says.
    const bool unrecognised =
        !source.failed && archive_format(archive) == 0 && archive_errno(archive) != ENOMEM;
    // Without this case every ordinary program with an EXE name would be reported as a broken
    // archive.
    if (unrecognised && format == ArchiveFormat::kSelfExtractor)
      return Reading(ArchiveReading::kNoArchive);
    return Failure(archive, source,
                   unrecognised ? ArchiveProblem::kNotItsFormat : ArchiveProblem::kDamaged);
  }

  std::string desc_sdi;
  bool have_desc_sdi = false;
  std::uint64_t skipped = 0;
  for (std::size_t members = 0;; ++members) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive, &entry);
    if (status == ARCHIVE_EOF) break;
    // A header read with a warning is still usable, so the search goes on with it.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Failure(archive, source);
    // Tested once the header is in but before its name is looked at: with a limit of 3, three
    // members are examined, and a fourth ends the reading even if it is FILE_ID.DIZ. An archive of
    // exactly 3 reaches its end normally.
    if (members >= kMostMembers) return NotRead(ArchiveProblem::kTooManyMembers);
    const Member member = MemberOf(entry);
    // The first FILE_ID.DIZ decides: the rest of the archive is not read, and a DESC.SDI met
    // earlier is dropped. If it cannot be taken, its problem is the result; there is no falling
    // back to that DESC.SDI.
    if (member == Member::kFileId) {
      std::string text;
      if (const ArchiveProblem problem = ReadMember(archive, entry, text);
          problem != ArchiveProblem::kNone) {
        // ReadMember says kDamaged for any failed read; Failure finds out whether the file, the
        // read limit or the memory was behind it.
        return problem == ArchiveProblem::kDamaged ? Failure(archive, source) : NotRead(problem);
      }
      return Reading(ArchiveReading::kDescription, std::move(text));
    }
    ArchiveProblem problem = ArchiveProblem::kNone;
    // The first DESC.SDI counts, and later ones are passed like other members. One that cannot be
    // taken ends the reading below, even though a FILE_ID.DIZ might have followed.
    if (member == Member::kDescSdi && !have_desc_sdi) {
      // Kept while a FILE_ID.DIZ may still follow.
      problem = ReadMember(archive, entry, desc_sdi);
      have_desc_sdi = problem == ArchiveProblem::kNone;
    } else {
      problem = PassMember(archive, entry, skipped);
    }
    if (problem != ArchiveProblem::kNone)
      return problem == ArchiveProblem::kDamaged ? Failure(archive, source) : NotRead(problem);
  }
  if (have_desc_sdi) return Reading(ArchiveReading::kDescription, std::move(desc_sdi));
  return Reading(ArchiveReading::kNoDescription);
}

// The reading's result as the reader process sends it: reading, problem, error, text.
std::string Serialized(const ArchiveDescription& description) {
  // Layout: byte 0 the reading, byte 1 the problem, bytes 2 to 5 the error, then the text to the
  // end. A text of 3 bytes makes 9 in all. The error goes in the machine's own byte order, which
  // is enough between a process and its fork.
  std::string bytes;
  bytes.push_back(static_cast<char>(description.reading));
  bytes.push_back(static_cast<char>(description.problem));
  const auto error = static_cast<std::int32_t>(description.error);
  bytes.append(reinterpret_cast<const char*>(&error), sizeof error);
  bytes += description.text;
  return bytes;
}

ArchiveDescription Deserialized(const std::string& bytes) {
  // The bytes come from the process that handled the untrusted archive, so both enum values and
  // the length are checked before use. Six bytes are the fixed part. The comparison is unsigned,
  // since as a signed char a byte from 128 up would be negative and slip under the bound.
  if (bytes.size() < 6 || static_cast<unsigned char>(bytes[0]) > 3 ||
      static_cast<unsigned char>(bytes[1]) > static_cast<unsigned char>(ArchiveProblem::kStopped) ||
      bytes.size() - 6 > kDescriptionBytes)
    return NotRead(ArchiveProblem::kDamaged);
  ArchiveDescription description;
  description.reading = static_cast<ArchiveReading>(bytes[0]);
  description.problem = static_cast<ArchiveProblem>(bytes[1]);
  std::int32_t error = 0;
  std::memcpy(&error, bytes.data() + 2, sizeof error);
  description.error = error;
  description.text = bytes.substr(6);
  return description;
}

// The reading of one archive as the reading process does it: the request is the format.
std::string ReadSent(FileReader& served, const std::string& request) {
  const auto format = static_cast<ArchiveFormat>(request.empty() ? 0 : request[0]);
  // The process serves many archives, so an ENOMEM left by an earlier one must not be taken for
  // this one's.
  errno = 0;
  ArchiveDescription description;
  try {
    description = ReadOpenArchive(served, format);
  } catch (const std::bad_alloc&) {
    // Caught here so that the reason gets back: an exception leaving this function would end the
    // process, and the archive would be reported as damaged.
    description = NotRead(ArchiveProblem::kTooMuchMemory);
  }
  // libarchive tells a failed allocation as a damaged archive; the allocation left its
  // errno.
  if (description.problem == ArchiveProblem::kDamaged && errno == ENOMEM)
    description.problem = ArchiveProblem::kTooMuchMemory;
  return Serialized(description);
}

}  // namespace

ArchiveFormat ArchiveFormatOf(std::string_view name) {
  // The directory part goes first, or a dot in it would be taken for the extension:
  // "C:\UP.ZIP\README" has none and gives kNone, while "C:GAME.LZH" gives kLha.
  const std::size_t cut = name.find_last_of("\\/:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // The last dot counts: "TOOLS.V2.ZIP" is a ZIP. A name that ends in a dot has an empty
  // extension, which matches nothing in the table.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ArchiveFormat::kNone;
  const std::string_view extension = name.substr(dot + 1);
  static constexpr std::pair<std::string_view, ArchiveFormat> kFormats[] = {
      {"ZIP", ArchiveFormat::kZip},           {"LZH", ArchiveFormat::kLha},
      {"LHA", ArchiveFormat::kLha},           {"RAR", ArchiveFormat::kRar},
      {"7Z", ArchiveFormat::kSevenZip},       {"CAB", ArchiveFormat::kCab},
      {"EXE", ArchiveFormat::kSelfExtractor},
  };
  for (const auto& [known, format] : kFormats)
    if (EqualsIgnoringAsciiCase(extension, known)) return format;
  return ArchiveFormat::kNone;
}

ArchiveKind ArchiveKindOf(std::string_view name) {
  // Built on ArchiveFormatOf, so that a format added to its table counts as an archive here
  // without a change.
  switch (ArchiveFormatOf(name)) {
    case ArchiveFormat::kNone: return ArchiveKind::kNone;
    case ArchiveFormat::kSelfExtractor: return ArchiveKind::kSelfExtractor;
    default: return ArchiveKind::kArchive;
  }
}

// Each text is a clause for the caller's sentence, empty when there was no problem. The figures
// are computed from the limits themselves, so a changed limit changes its message; the shifts
// round down to whole KiB or MiB. `format` matters only for kNotItsFormat.
std::string ArchiveProblemText(const ArchiveDescription& description, ArchiveFormat format) {
  switch (description.problem) {
    case ArchiveProblem::kNone: return {};
    case ArchiveProblem::kNotItsFormat: {
      const char* name = "no archive";
      switch (format) {
        case ArchiveFormat::kZip: name = "no ZIP archive"; break;
        case ArchiveFormat::kLha: name = "no LHA archive"; break;
        case ArchiveFormat::kRar: name = "no RAR archive"; break;
        case ArchiveFormat::kSevenZip: name = "no 7-Zip archive"; break;
        case ArchiveFormat::kCab: name = "no cabinet"; break;
        default: break;
      }
      return std::string("it is ") + name + ", whatever its name says";
    }
    case ArchiveProblem::kDamaged: return "it is damaged or cut short";
    case ArchiveProblem::kEncrypted: return "its description is encrypted";
    case ArchiveProblem::kTooLong:
      return "its description holds more than " + std::to_string(kDescriptionBytes >> 10) + " KiB";
    case ArchiveProblem::kSolidPastLimit:
      return "reaching its description would unpack more than " +
             std::to_string(kSkippedBytes >> 20) + " MiB";
    case ArchiveProblem::kReadPastLimit:
      return "it would be read past " + std::to_string(kReadBytes >> 20) + " MiB";
    case ArchiveProblem::kTooManyMembers:
      return "it has more than " + std::to_string(kMostMembers) + " members before its description";
    case ArchiveProblem::kTooMuchMemory:
      return "its reading would take more than " + std::to_string(kReaderMemory >> 20) +
             " MiB of memory";
    case ArchiveProblem::kTooSlow:
      return "its reading took more than " + std::to_string(kReaderSeconds) + " seconds";
    case ArchiveProblem::kUnreadable:
      return "it cannot be read (DOS error " + std::to_string(description.error) + ")";
    case ArchiveProblem::kNotOrdinary: return "it is no ordinary file";
    case ArchiveProblem::kNoReader: return "no process could be started to read it";
    case ArchiveProblem::kStopped: return "a stop came while it was read";
  }
  return {};
}

// Reads in the calling process: the limits on bytes, members and description size hold, but not
// those on memory and processor time that ArchiveReader adds.
ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveFormat format) {
  if (format == ArchiveFormat::kNone) return Reading(ArchiveReading::kNoArchive);
  return ReadOpenArchive(file, format);
}

ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kNone: return Reading(ArchiveReading::kNoArchive);
    // Goes by the content: a RAR archive named .ZIP is read here, where the overload that takes a
    // format would report kNotItsFormat.
    case ArchiveKind::kArchive: return ReadOpenArchive(file, ArchiveFormat::kAnyArchive);
    case ArchiveKind::kSelfExtractor: return ReadOpenArchive(file, ArchiveFormat::kSelfExtractor);
  }
  return Reading(ArchiveReading::kNoArchive);
}

// The extra block leaves room for the last read that ReadBlock allows just below kReadBytes.
// Without it the serving side would refuse that read first, and the result would be a disk error
// instead of kReadPastLimit.
ArchiveReader::ArchiveReader()
    : apart_({kReaderMemory, kReaderSeconds, kReadBytes + kBlock}, ReadSent) {}

ArchiveDescription ArchiveReader::Read(FileReader& file, ArchiveFormat format,
                                       const ArchiveCancel& cancelled) {
  if (format == ArchiveFormat::kNone) return Reading(ArchiveReading::kNoArchive);
  EntryInfo info;
  if (const int error = file.Info(info); error != dos_error::kNone)
    return NotRead(ArchiveProblem::kUnreadable, error);
  // This must be settled on this side: the reading process is sent just the size and marks every
  // file as regular, so the same test in ReadOpenArchive cannot fail there.
  if (!info.regular) return NotRead(ArchiveProblem::kNotOrdinary);
  std::string bytes;
  // The format travels as a request of one byte, which ReadSent casts back.
  switch (apart_.Run(file, info, std::string(1, static_cast<char>(format)), bytes, cancelled)) {
    case ApartEnd::kDone: break;
    case ApartEnd::kOutOfTime: return NotRead(ArchiveProblem::kTooSlow);
    case ApartEnd::kStopped: return NotRead(ArchiveProblem::kStopped);
    case ApartEnd::kNotStarted: return NotRead(ArchiveProblem::kNoReader);
    // Ended without a word (a fault in the library): the archive is taken as damaged.
    case ApartEnd::kFailed: return NotRead(ArchiveProblem::kDamaged);
  }
  ArchiveDescription description = Deserialized(bytes);
  // Memory that ran out leaves a heap no one can vouch for: the next archive gets a
  // fresh process.
  if (description.problem == ArchiveProblem::kTooMuchMemory) apart_.Stop();
  return description;
}

ArchiveDescription ArchiveReader::Read(std::string_view dos_path, const ArchiveCancel& cancelled) {
  const ArchiveFormat format = ArchiveFormatOf(dos_path);
  if (format == ArchiveFormat::kNone) return Reading(ArchiveReading::kNoArchive);
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  // A missing file is no problem to report, it simply has no archive. The same test follows the
  // open, because the file can vanish between the two steps.
  if (resolved.error == dos_error::kFileNotFound || resolved.error == dos_error::kPathNotFound)
    return Reading(ArchiveReading::kNoArchive);
  if (resolved.error != dos_error::kNone)
    return NotRead(ArchiveProblem::kUnreadable, resolved.error);
  std::unique_ptr<FileReader> file;
  const int error = resolved.backEnd->OpenRead(resolved.path, file);
  if (error == dos_error::kFileNotFound || error == dos_error::kPathNotFound)
    return Reading(ArchiveReading::kNoArchive);
  if (error != dos_error::kNone) return NotRead(ArchiveProblem::kUnreadable, error);
  return Read(*file, format, cancelled);
}

// The line is cut to 255 bytes before its escape sequences are removed, so colour codes count
// towards that length. The result looks into `cleaned` and holds until that buffer is used again;
// both buffers are the caller's, to be reused from line to line.
std::string_view ShownDescriptionLine(std::string_view line, std::string& plain,
                                      std::string& cleaned) {
  // An ANSI description's colour codes go whole and its tabs stand for blanks before
  // the line is cleaned, which would leave "[1;33m" and join the words at a tab.
  WithoutEscapeSequences(line.substr(0, kLongestLine), plain);
  CleanListingLine(plain, cleaned);
  return TrimLeadingBlanks(cleaned);
}

std::vector<std::string> DescriptionLines(std::string_view text) {
  // Ctrl-Z ends a DOS text, so whatever follows the first one is left out.
  if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos)
    text = text.substr(0, end);
  std::vector<std::string> lines;
  std::string cleaned;
  std::string plain;
  // Only kept lines count towards kDescriptionLines, so blank ones at the top do not use up the
  // room.
  while (!text.empty() && lines.size() < kDescriptionLines) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF, CR alone and LF alone each end a line.
      const std::size_t next =
          text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
      // For "AB\r\nC" the end is at 2 and 4 bytes go, leaving "C". Taking the CR alone would leave
      // the LF to end one more, empty line.
      text.remove_prefix(next);
    }
    const std::string_view kept = ShownDescriptionLine(line, plain, cleaned);
    // A line with nothing left after cleaning is dropped, so a text of blank lines gives an empty
    // list. The others are copied, as the next round overwrites the buffer that `kept` looks into.
    if (!kept.empty()) lines.emplace_back(kept);
  }
  return lines;
}

}  // namespace tarno
