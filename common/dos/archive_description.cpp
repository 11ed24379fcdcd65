// SPDX-License-Identifier: MIT
#include "common/dos/archive_description.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/dos/dos_drives.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/description_text.h"
#include "common/text/listing_line.h"

namespace tarno {

namespace {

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
  bool failed = false;  // a read failed or went past its limit
  std::vector<char> block = std::vector<char>(kBlock);
};

la_ssize_t ReadBlock(struct archive* archive, void* data, const void** block) {
  auto& source = *static_cast<ArchiveSource*>(data);
  if (source.read >= kReadBytes) {
    source.failed = true;
    archive_set_error(archive, EFBIG, "archive read past its limit");
    return ARCHIVE_FATAL;
  }
  std::size_t got = 0;
  if (source.file.Read(source.block.data(), source.block.size(), got) != dos_error::kNone) {
    source.failed = true;
    archive_set_error(archive, EIO, "archive unreadable");
    return ARCHIVE_FATAL;
  }
  source.position += got;
  source.read += got;
  *block = source.block.data();
  return static_cast<la_ssize_t>(got);
}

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
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_CAB:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: return true;
    default: return false;
  }
}

// Reads the current member whole into `text`; false when it cannot be read or holds
// more than kDescriptionBytes.
bool ReadMember(struct archive* archive, struct archive_entry* entry, std::string& text) {
  text.clear();
  if (archive_entry_is_encrypted(entry) != 0) return false;
  if (archive_entry_size_is_set(entry) != 0 &&
      archive_entry_size(entry) > static_cast<la_int64_t>(kDescriptionBytes)) {
    return false;
  }
  char buffer[4096];
  for (;;) {
    const la_ssize_t got = archive_read_data(archive, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kDescriptionBytes) return false;  // inflates past any description
  }
}

// Moves past the current member; false when the archive fails or passing it would
// decompress more than is left of kSkippedBytes.
bool PassMember(struct archive* archive, struct archive_entry* entry, std::uint64_t& skipped) {
  if (!PassesByDecompressing(archive_format(archive)) || archive_entry_is_encrypted(entry) != 0 ||
      archive_entry_filetype(entry) == AE_IFDIR) {
    return archive_read_data_skip(archive) == ARCHIVE_OK;
  }
  char buffer[16384];
  for (;;) {
    const la_ssize_t got = archive_read_data(archive, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    skipped += static_cast<std::uint64_t>(got);
    if (skipped > kSkippedBytes) return false;
  }
}

enum class Member { kOther, kFileId, kDescSdi };

Member MemberOf(struct archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr) path = archive_entry_pathname_utf8(entry);
  if (path == nullptr) return Member::kOther;
  std::string_view name(path);
  if (name.starts_with("./")) name.remove_prefix(2);
  const auto type = archive_entry_filetype(entry);
  if (type != 0 && type != AE_IFREG) return Member::kOther;
  if (EqualsIgnoringAsciiCase(name, "FILE_ID.DIZ")) return Member::kFileId;
  if (EqualsIgnoringAsciiCase(name, "DESC.SDI")) return Member::kDescSdi;
  return Member::kOther;
}

ArchiveDescription Reading(ArchiveReading reading, std::string text = {}) {
  return {reading, std::move(text)};
}

ArchiveDescription NotRead(std::string reason) {
  return {ArchiveReading::kNotRead, {}, std::move(reason)};
}

// Why the description member (or a DESC.SDI) was not read.
ArchiveDescription MemberNotRead(struct archive_entry* entry) {
  if (archive_entry_is_encrypted(entry) != 0) return NotRead("its description is encrypted");
  return NotRead("its description cannot be unpacked or holds more than 64 KB");
}

}  // namespace

ArchiveKind ArchiveKindOf(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return ArchiveKind::kNone;
  const std::string_view extension = name.substr(dot + 1);
  for (std::string_view known : {"ZIP", "LZH", "LHA", "RAR", "7Z", "CAB"}) {
    if (EqualsIgnoringAsciiCase(extension, known)) return ArchiveKind::kArchive;
  }
  return EqualsIgnoringAsciiCase(extension, "EXE") ? ArchiveKind::kSelfExtractor
                                                   : ArchiveKind::kNone;
}

ArchiveDescription ReadArchiveDescription(FileReader& file, ArchiveKind kind) {
  if (kind == ArchiveKind::kNone) return Reading(ArchiveReading::kNoArchive);
  EntryInfo info;
  if (file.Info(info) != dos_error::kNone || !info.regular || file.Rewind() != dos_error::kNone)
    return NotRead("it is no ordinary file, or cannot be read");

  ArchiveSource source{file, info.size};
  const std::unique_ptr<struct archive, ArchiveFree> owner(archive_read_new());
  struct archive* const archive = owner.get();
  if (archive == nullptr) return NotRead("memory ran out");
  archive_read_support_filter_none(archive);
  // The seekable ZIP reader only: it goes by the central directory, so a member is
  // passed with a seek and an archive cut short is seen as such.
  archive_read_support_format_zip_seekable(archive);
  archive_read_support_format_lha(archive);
  archive_read_support_format_rar(archive);
  archive_read_support_format_rar5(archive);
  archive_read_support_format_7zip(archive);
  archive_read_support_format_cab(archive);
  archive_read_set_read_callback(archive, ReadBlock);
  archive_read_set_seek_callback(archive, SeekTo);
  archive_read_set_skip_callback(archive, SkipOn);
  archive_read_set_callback_data(archive, &source);
  if (archive_read_open1(archive) != ARCHIVE_OK) {
    // No reader took the content: an EXE that is no self-extractor is just a program.
    const bool unrecognised = !source.failed && archive_format(archive) == 0;
    if (unrecognised && kind == ArchiveKind::kSelfExtractor)
      return Reading(ArchiveReading::kNoArchive);
    return NotRead(source.failed ? "a read of it failed"
                                 : "it is no archive of a kind read here, or its start is damaged");
  }

  std::string desc_sdi;
  bool have_desc_sdi = false;
  std::uint64_t skipped = 0;
  for (std::size_t members = 0;; ++members) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
      return NotRead(source.failed ? "a read of it failed" : "it is damaged or cut short");
    if (members >= kMostMembers) return NotRead("it holds more than 65536 members");
    const Member member = MemberOf(entry);
    if (member == Member::kFileId) {
      std::string text;
      if (!ReadMember(archive, entry, text)) return MemberNotRead(entry);
      return Reading(ArchiveReading::kDescription, std::move(text));
    }
    bool passed = false;
    if (member == Member::kDescSdi && !have_desc_sdi) {
      // Kept while a FILE_ID.DIZ may still follow.
      passed = ReadMember(archive, entry, desc_sdi);
      have_desc_sdi = passed;
      if (!passed) return MemberNotRead(entry);
    } else {
      passed = PassMember(archive, entry, skipped);
    }
    if (!passed)
      return NotRead(skipped > kSkippedBytes
                         ? "the members before its description unpack to more than 16 MB"
                         : "a member before its description cannot be unpacked");
  }
  if (have_desc_sdi) return Reading(ArchiveReading::kDescription, std::move(desc_sdi));
  return Reading(ArchiveReading::kNoDescription);
}

ArchiveDescription ReadArchiveDescription(std::string_view dos_path) {
  const ArchiveKind kind = ArchiveKindOf(dos_path);
  if (kind == ArchiveKind::kNone) return Reading(ArchiveReading::kNoArchive);
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (resolved.error == dos_error::kFileNotFound || resolved.error == dos_error::kPathNotFound)
    return Reading(ArchiveReading::kNoArchive);
  if (resolved.error != dos_error::kNone)
    return NotRead(std::string("it cannot be opened: ") + dos_error::Describe(resolved.error));
  std::unique_ptr<FileReader> file;
  const int error = resolved.backEnd->OpenRead(resolved.path, file);
  if (error == dos_error::kFileNotFound || error == dos_error::kPathNotFound)
    return Reading(ArchiveReading::kNoArchive);
  if (error != dos_error::kNone)
    return NotRead(std::string("it cannot be opened: ") + dos_error::Describe(error));
  return ReadArchiveDescription(*file, kind);
}

std::vector<std::string> DescriptionLines(std::string_view text) {
  if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos)
    text = text.substr(0, end);
  std::vector<std::string> lines;
  std::string cleaned;
  std::string plain;
  while (!text.empty() && lines.size() < kDescriptionLines) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF, CR alone and LF alone each end a line.
      const std::size_t next =
          text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
      text.remove_prefix(next);
    }
    // An ANSI description's colour codes go whole and its tabs stand for blanks before
    // the line is cleaned, which would leave "[1;33m" and join the words at a tab.
    WithoutEscapeSequences(line.substr(0, kLongestLine), plain);
    CleanListingLine(plain, cleaned);
    const std::string_view kept = TrimLeadingBlanks(cleaned);
    if (!kept.empty()) lines.emplace_back(kept);
  }
  return lines;
}

}  // namespace tarno
