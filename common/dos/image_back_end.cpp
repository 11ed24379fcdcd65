// SPDX-License-Identifier: MIT
#include "common/dos/image_back_end.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "common/dos/chunked_copy.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_time.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

constexpr std::uint32_t kSector = ISO_BLOCKSIZE;
constexpr std::uint32_t kPrimaryVolumeSector = 16;
// A directory larger than this is no directory a disc of DOS days held: refused, so a
// damaged or hostile image cannot make the layer hold gigabytes of records.
constexpr std::uint32_t kLargestDirectory = 4u << 20;
// Records kept over all cached directories; past it the cache starts again.
constexpr std::size_t kCachedRecords = 1u << 20;
// Sectors read in one call when copying or reading a file.
constexpr std::uint32_t kStretchSectors = 256;

constexpr std::uint8_t kFlagHidden = 1;
constexpr std::uint8_t kFlagDirectory = 2;
constexpr std::uint8_t kFlagAssociated = 4;
constexpr std::uint8_t kFlagMoreExtents = 128;

std::uint32_t Le32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The record's time: its fields are the local time of the zone whose offset from
// Greenwich (in quarter hours) the last byte gives.
struct timespec RecordTime(const unsigned char* at) {
  struct tm fields {};
  fields.tm_year = at[0];
  fields.tm_mon = at[1] - 1;
  fields.tm_mday = at[2];
  fields.tm_hour = at[3];
  fields.tm_min = at[4];
  fields.tm_sec = at[5];
  const int offset = at[6] < 128 ? at[6] : at[6] - 256;  // a signed byte
  struct timespec when {};
  if (at[1] == 0 || at[2] == 0) return when;  // no date recorded
  when.tv_sec = timegm(&fields) - static_cast<time_t>(offset) * 15 * 60;
  return when;
}

void QuietLog(cdio_log_level_t, const char*) {}

// libiso9660 reports damaged images on standard error itself; the layer says what is
// wrong in its own line instead. The handler is the library's own process-wide setting.
void SilenceLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

class ImageFileReader final : public FileReader {
 public:
  ImageFileReader(std::shared_ptr<const ImageBackEnd> image,
                  std::vector<ImageBackEnd::Extent> extents, EntryInfo info)
      : image_(std::move(image)), extents_(std::move(extents)), info_(info) {
    for (const ImageBackEnd::Extent& extent : extents_) size_ += extent.size;
  }

  // Sizes and positions are 64-bit: a file of several extents passes 4 GiB, and one
  // extent's sector count must not wrap near 4 GiB.
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    while (got < size && position_ < size_) {
      while (position_ >= extentStart_ + extents_[extent_].size) {
        extentStart_ += extents_[extent_].size;
        ++extent_;
      }
      const ImageBackEnd::Extent& extent = extents_[extent_];
      const std::uint64_t within = position_ - extentStart_;
      const std::uint64_t sector = extent.lsn + within / kSector;
      const std::uint64_t offset = within % kSector;
      const std::uint64_t left = extent.size - within;
      const std::size_t room = size - got;
      std::uint64_t taken = 0;
      if (offset == 0 && room >= kSector) {
        // Whole sectors straight into the caller's buffer.
        const std::uint64_t count = std::min<std::uint64_t>(
            {room / kSector, (left + kSector - 1) / kSector, kStretchSectors});
        if (const int error = image_->ReadSectors(sector, count, buffer + got); error != 0) {
          return error;
        }
        taken = std::min<std::uint64_t>(count * kSector, left);
      } else {
        if (stretchStart_ != sector || stretch_.empty()) {
          stretch_.resize(kSector);
          if (const int error = image_->ReadSectors(sector, 1, stretch_.data()); error != 0) {
            stretchStart_ = UINT64_MAX;
            return error;
          }
          stretchStart_ = sector;
        }
        taken = std::min<std::uint64_t>({room, kSector - offset, left});
        std::memcpy(buffer + got, stretch_.data() + offset, static_cast<std::size_t>(taken));
      }
      if (taken == 0) return dos_error::kDiskRead;  // never a loop that reads nothing
      got += static_cast<std::size_t>(taken);
      position_ += taken;
    }
    return dos_error::kNone;
  }
  int Rewind() override { return Seek(0); }
  int Seek(std::uint64_t offset) override {
    position_ = std::min(offset, size_);
    // The extent holding it is found again from the first by the next read.
    extent_ = 0;
    extentStart_ = 0;
    return dos_error::kNone;
  }
  int Info(EntryInfo& info) const override {
    info = info_;
    return dos_error::kNone;
  }
  int CopyTo(int out_fd, const CopyCancel& cancelled) override {
    Rewind();
    const auto read_piece = [this](char* buffer, std::size_t size, std::size_t& got) {
      return Read(buffer, size, got);
    };
    return CopyInPieces(read_piece, static_cast<std::size_t>(kStretchSectors) * kSector, out_fd,
                        cancelled);
  }
  bool IsHostFile(dev_t, ino_t) const override { return false; }

 private:
  std::shared_ptr<const ImageBackEnd> image_;  // keeps the image open after a swap
  std::vector<ImageBackEnd::Extent> extents_;  // never empty
  EntryInfo info_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::size_t extent_ = 0;         // the extent holding position_
  std::uint64_t extentStart_ = 0;  // the file offset where it starts
  std::vector<char> stretch_;
  std::uint64_t stretchStart_ = UINT64_MAX;
};

}  // namespace

int ImageBackEnd::Open(const std::string& image_path, std::shared_ptr<ImageBackEnd>& image,
                       std::string& problem) {
  SilenceLibrary();
  image.reset();
  const int probe = open(image_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (probe < 0) {
    problem = std::string("cannot be read (") + std::strerror(errno) + ")";
    return dos_error::kDriveNotReady;
  }
  // The image's length bounds every read: an extent past its end is a read error.
  const off_t length = lseek(probe, 0, SEEK_END);
  close(probe);
  std::shared_ptr<ImageBackEnd> opened(new ImageBackEnd());
  if (length > 0) opened->sectors_ = static_cast<std::uint64_t>(length) / kSector;
  opened->iso_ = iso9660_open_ext(image_path.c_str(), ISO_EXTENSION_NONE);
  if (opened->iso_ == nullptr) {
    problem = "not an ISO 9660 image";
    return dos_error::kDriveNotReady;
  }
  // The root directory's record from the primary volume descriptor.
  unsigned char volume[kSector];
  if (opened->ReadSectors(kPrimaryVolumeSector, 1, reinterpret_cast<char*>(volume)) != 0 ||
      volume[0] != 1 || std::memcmp(volume + 1, "CD001", 5) != 0 || volume[156] < 34) {
    problem = "not an ISO 9660 image (no primary volume descriptor)";
    return dos_error::kDriveNotReady;
  }
  const unsigned char* root = volume + 156;
  opened->root_.lsn = std::uint64_t{Le32(root + 2)} + root[1];
  opened->root_.size = Le32(root + 10);
  opened->root_.flags = kFlagDirectory;
  opened->root_.lastWrite = RecordTime(root + 18);
  int error = dos_error::kNone;
  if (opened->Load("/", error) == nullptr) {
    problem = "its root directory cannot be read";
    return dos_error::kDriveNotReady;
  }
  image = std::move(opened);
  return dos_error::kNone;
}

ImageBackEnd::~ImageBackEnd() {
  if (iso_ != nullptr) iso9660_close(iso_);
}

int ImageBackEnd::ReadSectors(std::uint64_t lsn, std::uint64_t count, char* buffer) const {
  if (count == 0) return dos_error::kNone;
  if (count > INT32_MAX || lsn > INT32_MAX - count || lsn + count > sectors_) {
    return dos_error::kDiskRead;
  }
  const long got =
      iso9660_iso_seek_read(iso_, buffer, static_cast<lsn_t>(lsn), static_cast<long>(count));
  if (got < static_cast<long>(count) * static_cast<long>(kSector)) return dos_error::kDiskRead;
  return dos_error::kNone;
}

std::string ImageBackEnd::Join(const std::string& directory, std::string_view name) const {
  std::string out = directory.empty() ? std::string("/") : directory;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

int ImageBackEnd::ParseDirectory(const Record& extent, Directory& directory) const {
  if (extent.size > kLargestDirectory) return dos_error::kDiskRead;
  const auto sectors = static_cast<std::uint32_t>((extent.size + kSector - 1) / kSector);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(sectors) * kSector);
  if (const int error = ReadSectors(extent.lsn, sectors, reinterpret_cast<char*>(bytes.data()));
      error != dos_error::kNone) {
    return error;
  }
  const std::size_t size = extent.size;
  // The file whose next record may carry its next extent: the records of one file's
  // extents follow each other, each but the last with the multi-extent flag.
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t continued = kNone;
  std::string_view continued_identifier;
  for (std::size_t at = 0; at < size;) {
    const std::size_t length = bytes[at];
    if (length == 0) {
      at = (at / kSector + 1) * kSector;  // the rest of the sector is padding
      continue;
    }
    if (length < 34 || at + length > size) break;  // a damaged record ends the directory
    const unsigned char* record = bytes.data() + at;
    at += length;
    const std::size_t name_length = record[32];
    if (33 + name_length > length || name_length == 0) continue;
    std::string_view name(reinterpret_cast<const char*>(record + 33), name_length);
    const std::uint8_t flags = record[25];
    const std::uint64_t lsn = std::uint64_t{Le32(record + 2)} + record[1];
    const std::uint32_t extent_size = Le32(record + 10);
    if (continued != kNone) {
      Record& file = directory.records[continued];
      if (name == continued_identifier && (flags & kFlagDirectory) == 0) {
        if (file.extentCount == 1) {
          file.firstExtent = static_cast<std::uint32_t>(directory.extents.size());
          directory.extents.push_back({file.lsn, static_cast<std::uint32_t>(file.size)});
        }
        directory.extents.push_back({lsn, extent_size});
        ++file.extentCount;
        file.size += extent_size;
        if ((flags & kFlagMoreExtents) == 0) continued = kNone;
        continue;
      }
      file.whole = false;  // the file's later extents are not on the disc
      continued = kNone;
    }
    if (name_length == 1 && (name[0] == '\0' || name[0] == '\1')) continue;  // "." and ".."
    if ((flags & kFlagAssociated) != 0) continue;
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos || name == "." ||
        name == "..") {
      continue;
    }
    const std::string entry(name);
    Record found;
    found.lsn = lsn;
    found.size = extent_size;
    found.flags = flags;
    found.lastWrite = RecordTime(record + 18);
    directory.names.Add(entry, entry, directory.records.size());
    directory.records.push_back(found);
    if ((flags & kFlagMoreExtents) != 0 && (flags & kFlagDirectory) == 0) {
      continued = directory.records.size() - 1;
      continued_identifier =
          std::string_view(reinterpret_cast<const char*>(record + 33), name_length);
    }
  }
  if (continued != kNone) directory.records[continued].whole = false;
  // Two records of one name (two versions): the first one counts.
  directory.names.DropRepeatedEntries();
  return dos_error::kNone;
}

const ImageBackEnd::Directory* ImageBackEnd::Load(const std::string& path, int& error) {
  error = dos_error::kNone;
  const std::string key = path.empty() ? std::string("/") : path;
  if (auto found = directories_.find(key); found != directories_.end()) return found->second.get();
  Record extent;
  if (key == "/") {
    extent = root_;
  } else if (!Find(key, extent, error)) {
    if (error == dos_error::kFileNotFound) error = dos_error::kPathNotFound;
    return nullptr;
  } else if ((extent.flags & kFlagDirectory) == 0) {
    error = dos_error::kPathNotFound;
    return nullptr;
  }
  auto directory = std::make_unique<Directory>();
  error = ParseDirectory(extent, *directory);
  if (error != dos_error::kNone) return nullptr;
  const std::size_t held = directory->records.size() + directory->extents.size();
  cachedRecords_ += held;
  if (cachedRecords_ > kCachedRecords) {
    directories_.clear();  // bounded memory: the directories are read again when asked
    cachedRecords_ = held;
  }
  return directories_.emplace(key, std::move(directory)).first->second.get();
}

bool ImageBackEnd::Find(const std::string& path, Record& record, int& error, const Directory** in) {
  if (in != nullptr) *in = nullptr;
  if (path.empty() || path == "/") {
    record = root_;
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const Directory* directory = Load(parent, error);
  if (directory == nullptr) return false;
  const NameIndex::Name* found = directory->names.Find(name);
  if (found == nullptr) {
    error = dos_error::kFileNotFound;
    return false;
  }
  record = directory->records[found->slot];
  if (in != nullptr) *in = directory;
  return true;
}

void ImageBackEnd::Describe(const Record& record, EntryInfo& info) const {
  info = {};
  std::uint8_t bits = dos_attribute::kReadOnly;
  if ((record.flags & kFlagDirectory) != 0) {
    bits |= dos_attribute::kDirectory;
    info.directory = true;
  } else {
    bits |= dos_attribute::kArchive;
    info.regular = true;
  }
  if ((record.flags & kFlagHidden) != 0) bits |= dos_attribute::kHidden;
  info.attributes = bits;
  info.size = record.size;
  info.dosTime = PackDosTime(record.lastWrite.tv_sec);
  info.lastWrite = record.lastWrite;
  info.lastAccess = record.lastWrite;
}

int ImageBackEnd::FindEntry(const std::string& directory, std::string_view name,
                            std::string& entry_name) {
  int error = dos_error::kNone;
  const Directory* found = Load(directory, error);
  if (found == nullptr) return error;
  const NameIndex::Name* match = found->names.Find(name);
  if (match == nullptr) return dos_error::kFileNotFound;
  entry_name = match->entry;
  return dos_error::kNone;
}

bool ImageBackEnd::IsDirectory(const std::string& path) {
  Record record;
  int error = dos_error::kNone;
  return Find(path, record, error) && (record.flags & kFlagDirectory) != 0;
}

int ImageBackEnd::Stat(const std::string& path, EntryInfo& info) {
  Record record;
  int error = dos_error::kNone;
  if (!Find(path, record, error)) return error;
  Describe(record, info);
  return dos_error::kNone;
}

int ImageBackEnd::Search(const std::string& directory, std::string_view pattern,
                         std::uint8_t attribute_mask, std::vector<DirectoryEntry>& entries) {
  int error = dos_error::kNone;
  const Directory* found = Load(directory, error);
  if (found == nullptr) return error;
  const std::uint8_t special =
      dos_attribute::kHidden | dos_attribute::kSystem | dos_attribute::kDirectory;
  const std::uint8_t refused = special & static_cast<std::uint8_t>(~attribute_mask);
  auto take = [&](const NameIndex::Name& name) {
    EntryInfo info;
    Describe(found->records[name.slot], info);
    if ((info.attributes & refused) != 0) return;
    DirectoryEntry entry;
    entry.name = name.form;
    entry.hostName = name.entry;
    entry.size = info.size;
    entry.dosTime = info.dosTime;
    entry.attributes = info.attributes;
    entries.push_back(std::move(entry));
  };
  if (IsPlainName(pattern)) {
    for (const NameIndex::Name* name : found->names.PlainMatches(pattern)) take(*name);
    return dos_error::kNone;
  }
  for (const NameIndex::Name& name : found->names.Names()) {
    if (WildcardMatch(pattern, name.form)) take(name);
  }
  return dos_error::kNone;
}

int ImageBackEnd::Survey(const std::string& directory, std::uint8_t attribute_mask,
                         std::vector<SurveyedEntry>& entries) {
  // The records say it all; every file of a readable image can be read.
  std::vector<DirectoryEntry> found;
  if (const int error = Search(directory, "*.*", attribute_mask, found); error != dos_error::kNone)
    return error;
  entries.reserve(entries.size() + found.size());
  for (DirectoryEntry& entry : found) entries.push_back(SurveyedEntry{std::move(entry), true});
  return dos_error::kNone;
}

int ImageBackEnd::OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) {
  Record record;
  int error = dos_error::kNone;
  const Directory* in = nullptr;
  if (!Find(path, record, error, &in)) return error;
  if ((record.flags & kFlagDirectory) != 0) return dos_error::kAccessDenied;
  // A file whose later extents have no records cannot be read whole: it is read by nobody.
  if (!record.whole) return dos_error::kDiskRead;
  std::vector<Extent> extents;
  if (record.extentCount == 1 || in == nullptr) {
    extents.push_back({record.lsn, static_cast<std::uint32_t>(record.size)});
  } else {
    const auto first = in->extents.begin() + record.firstExtent;
    extents.assign(first, first + record.extentCount);
  }
  EntryInfo info;
  Describe(record, info);
  reader = std::make_unique<ImageFileReader>(shared_from_this(), std::move(extents), info);
  return dos_error::kNone;
}

int ImageBackEnd::HostFile(const std::string&, std::string& host_path) const {
  host_path.clear();
  return dos_error::kAccessDenied;  // a CD-ROM is written by nobody
}

}  // namespace tarno
