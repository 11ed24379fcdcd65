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
#include <set>

#include "common/dos/chunked_copy.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_time.h"
#include "common/dos/image_names.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

constexpr std::uint32_t kSector = ISO_BLOCKSIZE;
constexpr std::uint32_t kPrimaryVolumeSector = 16;
// The volume descriptors after the primary one that are looked at for a Joliet tree.
constexpr std::uint32_t kMostVolumeDescriptors = 16;
// Continuation areas followed for one record's Rock Ridge name.
constexpr int kMostContinuations = 8;
// A directory larger than this is refused (a read error, 100), so a damaged or hostile
// image cannot make the layer hold gigabytes of records; it is ample for any disc (a
// directory of 100,000 files with Rock Ridge names takes some 12 MiB).
constexpr std::uint32_t kLargestDirectory = 64u << 20;
// Records kept over all cached directories; past it the cache starts again.
constexpr std::size_t kCachedRecords = 1u << 20;
// Sectors read in one call when copying or reading a file.
constexpr std::uint32_t kStretchSectors = 256;

// Bits of a directory record's flags byte, which ParseDirectory takes from offset 25 and keeps in
// Record::flags.
constexpr std::uint8_t kFlagHidden = 1;
constexpr std::uint8_t kFlagDirectory = 2;
constexpr std::uint8_t kFlagAssociated = 4;
constexpr std::uint8_t kFlagMoreExtents = 128;

// Put together byte by byte, so neither the alignment of the record nor the byte order of the host
// matters: 00 08 00 00 gives 2048.
std::uint32_t Le32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The record's time: its fields are the local time of the zone whose offset from
// Greenwich (in quarter hours) the last byte gives.
struct timespec RecordTime(const unsigned char* at) {
  struct tm fields {};
  // Both count years from 1900, so 95 is 1995; the month is 1 to 12 in the record but 0 to 11 in
  // struct tm.
  fields.tm_year = at[0];
  fields.tm_mon = at[1] - 1;
  fields.tm_mday = at[2];
  fields.tm_hour = at[3];
  fields.tm_min = at[4];
  fields.tm_sec = at[5];
  // East of Greenwich is positive, so the offset is subtracted below: a byte of 252 is -4 quarter
  // hours, and 12:00 on the disc becomes 13:00 UTC.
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
  // Images may be opened from several threads; the handler is set once, before the first of them
  // reaches the library.
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

// Presents the extents of one file as a single run of bytes. position_, extent_ and extentStart_
// move forward together in Read, and Seek sets them back; reads that do not start on a sector or
// want less than one go through the one-sector buffer stretch_.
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
      // A position just at the end of an extent belongs to the next one, and empty extents are
      // stepped over. The index stays in range because position_ is below size_, the sum of all
      // extent sizes.
      while (position_ >= extentStart_ + extents_[extent_].size) {
        extentStart_ += extents_[extent_].size;
        ++extent_;
      }
      const ImageBackEnd::Extent& extent = extents_[extent_];
      // For an extent at sector 100, file position 5000 is sector 102, offset 904.
      const std::uint64_t within = position_ - extentStart_;
      const std::uint64_t sector = extent.lsn + within / kSector;
      const std::uint64_t offset = within % kSector;
      const std::uint64_t left = extent.size - within;
      const std::size_t room = size - got;
      std::uint64_t taken = 0;
      // The last sector of an extent is read whole, padding included, but only where the buffer
      // has room for it. With 3000 bytes left and room for 8192, count is 2: 4096 bytes are
      // written, 3000 are counted, and the next piece overwrites the padding.
      if (offset == 0 && room >= kSector) {
        // Whole sectors straight into the caller's buffer.
        const std::uint64_t count = std::min<std::uint64_t>(
            {room / kSector, (left + kSector - 1) / kSector, kStretchSectors});
        if (const int error = image_->ReadSectors(sector, count, buffer + got); error != 0) {
          return error;
        }
        taken = std::min<std::uint64_t>(count * kSector, left);
      } else {
        // Small reads that follow each other within one sector are served from the copy already
        // held.
        if (stretchStart_ != sector || stretch_.empty()) {
          stretch_.resize(kSector);
          if (const int error = image_->ReadSectors(sector, 1, stretch_.data()); error != 0) {
            // The failed read may have overwritten part of the buffer, so it must no longer pass
            // for the sector it held before.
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
    // A position past the end is cut to the end, where Read gives 0 bytes and no error.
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
  // Copies the whole file from its start, wherever the reader stood, in pieces of up to 512 KiB,
  // and leaves the position where the copying stopped.
  int CopyTo(int out_fd, const CopyCancel& cancelled) override {
    Rewind();
    const auto read_piece = [this](char* buffer, std::size_t size, std::size_t& got) {
      return Read(buffer, size, got);
    };
    return CopyInPieces(read_piece, static_cast<std::size_t>(kStretchSectors) * kSector, out_fd,
                        cancelled);
  }
  // A file inside an image has no device and inode number of its own, so no host file can be the
  // same one.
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
  opened->FindOtherTrees();
  int error = dos_error::kNone;
  if (opened->Load("/", error) == nullptr) {
    problem = "its root directory cannot be read";
    return dos_error::kDriveNotReady;
  }
  image = std::move(opened);
  return dos_error::kNone;
}

void ImageBackEnd::FindOtherTrees() {
  unsigned char sector[kSector];
  // The SP entry opens the system use area of the root directory's first record.
  if (ReadSectors(root_.lsn, 1, reinterpret_cast<char*>(sector)) == dos_error::kNone &&
      sector[0] >= 34) {
    susp_ = FindSuspIndicator(SystemUseArea(sector, sector[0], 0), suspSkip_);
  }
  for (std::uint32_t at = kPrimaryVolumeSector + 1;
       at <= kPrimaryVolumeSector + kMostVolumeDescriptors; ++at) {
    if (ReadSectors(at, 1, reinterpret_cast<char*>(sector)) != dos_error::kNone) return;
    if (sector[0] == 255 || std::memcmp(sector + 1, "CD001", 5) != 0) return;  // the last one
    if (!IsJolietDescriptor(sector) || sector[156] < 34) continue;
    const unsigned char* root = sector + 156;
    root_.joliet = {std::uint64_t{Le32(root + 2)} + root[1], Le32(root + 10)};
    return;
  }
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
    // A damaged record: the directory cannot be read, rather than end early and lose
    // every file after it.
    if (length < 34 || at + length > size) return dos_error::kDiskRead;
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
    if (susp_) AddOtherName(RockRidgeNameOf(record, length), entry, directory);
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
  if (extent.joliet.size > 0) AddJolietNames(extent.joliet, directory);
  return dos_error::kNone;
}

std::string ImageBackEnd::RockRidgeNameOf(const unsigned char* record, std::size_t length) const {
  RockRidgeName name;
  name.Read(SystemUseArea(record, length, suspSkip_));
  std::vector<unsigned char> area;
  for (int hop = 0; hop < kMostContinuations && name.Next().length > 0; ++hop) {
    const ContinuationArea next = name.Next();
    if (next.length > kSector || next.offset >= kSector) break;
    const std::uint64_t sectors =
        (std::uint64_t{next.offset} + next.length + kSector - 1) / kSector;
    area.resize(static_cast<std::size_t>(sectors) * kSector);
    if (ReadSectors(next.lsn, sectors, reinterpret_cast<char*>(area.data())) != dos_error::kNone)
      break;  // the name stays as far as it was read: no name
    name.Read(std::span<const unsigned char>(area.data() + next.offset, next.length));
  }
  if (name.Next().length > 0) return {};  // cut short
  return name.Name();
}

void ImageBackEnd::AddOtherName(std::string other, const std::string& entry,
                                Directory& directory) const {
  if (other.empty() || EqualsIgnoringAsciiCase(other, entry)) return;
  const std::size_t slot = directory.records.size();
  directory.otherNames.Add(std::move(other), entry, slot);
}

// One record of a directory as the Joliet names are paired with it.
struct ImageBackEnd::JolietRecord {
  std::string name;
  std::uint64_t lsn = 0;
  std::uint64_t size = 0;
  bool directory = false;
};

bool ImageBackEnd::ReadJolietRecords(const Extent& extent, bool joliet_names,
                                     std::vector<JolietRecord>& records) const {
  records.clear();
  if (extent.size > kLargestDirectory) return false;
  const auto sectors = (std::uint64_t{extent.size} + kSector - 1) / kSector;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(sectors) * kSector);
  if (ReadSectors(extent.lsn, sectors, reinterpret_cast<char*>(bytes.data())) != dos_error::kNone)
    return false;
  std::string_view previous;  // the identifier of a file whose next record continues it
  for (std::size_t at = 0; at < extent.size;) {
    const std::size_t length = bytes[at];
    if (length == 0) {
      at = (at / kSector + 1) * kSector;
      continue;
    }
    if (length < 34 || at + length > extent.size) break;
    const unsigned char* record = bytes.data() + at;
    at += length;
    const std::size_t name_length = record[32];
    if (33 + name_length > length || name_length == 0) continue;
    const std::string_view identifier(reinterpret_cast<const char*>(record + 33), name_length);
    const std::uint8_t flags = record[25];
    const bool continues = !previous.empty() && identifier == previous;
    previous = (flags & kFlagMoreExtents) != 0 ? identifier : std::string_view();
    if (continues || (flags & kFlagAssociated) != 0) continue;
    if (name_length == 1 && (identifier[0] == '\0' || identifier[0] == '\1')) continue;
    JolietRecord found;
    found.name = joliet_names ? JolietName(identifier) : std::string(identifier);
    if (found.name.empty()) continue;  // a name no look-up gives
    found.lsn = std::uint64_t{Le32(record + 2)} + record[1];
    found.size = Le32(record + 10);
    found.directory = (flags & kFlagDirectory) != 0;
    records.push_back(std::move(found));
  }
  return true;
}

// The two trees point at the same file data, so a Joliet file is the record of the
// same first sector and size; a directory has a tree of its own in each, and is the
// one of the same name, else the one that holds the same files.
void ImageBackEnd::AddJolietNames(const Extent& joliet, Directory& directory) const {
  std::vector<JolietRecord> joliet_records;
  if (!ReadJolietRecords(joliet, true, joliet_records)) return;
  std::vector<std::string> own(directory.records.size());
  for (const NameIndex::Name& name : directory.names.Names()) own[name.slot] = name.entry;
  // By first sector, and whether the file holds data (a multi-extent file's record
  // here gives all its size, the Joliet record its first extent's).
  std::multimap<std::pair<std::uint64_t, bool>, std::size_t> files;
  std::vector<std::size_t> subdirectories;
  for (std::size_t slot = 0; slot < directory.records.size(); ++slot) {
    if (own[slot].empty()) continue;  // a repeated record
    const Record& record = directory.records[slot];
    if ((record.flags & kFlagDirectory) != 0)
      subdirectories.push_back(slot);
    else
      files.emplace(std::make_pair(record.lsn, record.size > 0), slot);
  }
  auto add = [&](const JolietRecord& from, std::size_t slot) {
    if (EqualsIgnoringAsciiCase(from.name, own[slot])) return;
    for (const NameIndex::Name* known : directory.otherNames.Matches(from.name))
      if (known->slot == slot) return;  // its Rock Ridge name says the same
    directory.otherNames.Add(from.name, own[slot], slot);
  };
  std::vector<const JolietRecord*> unpaired;
  std::vector<bool> paired(directory.records.size(), false);
  for (const JolietRecord& from : joliet_records) {
    if (!from.directory) {
      const auto [first, last] = files.equal_range({from.lsn, from.size > 0});
      std::size_t chosen = SIZE_MAX;
      std::size_t count = 0;
      std::size_t usual = SIZE_MAX;
      for (auto it = first; it != last; ++it, ++count) {
        if (EqualsIgnoringAsciiCase(from.name, own[it->second])) chosen = it->second;
        if (UsualIsoName(from.name, false) == own[it->second]) usual = it->second;
      }
      // Files without data, or links to one, share their place: only a name tells them
      // apart.
      if (chosen == SIZE_MAX) chosen = count == 1 ? first->second : usual;
      if (chosen != SIZE_MAX) add(from, chosen);
      continue;
    }
    const auto same =
        std::find_if(subdirectories.begin(), subdirectories.end(), [&](std::size_t slot) {
          return !paired[slot] && EqualsIgnoringAsciiCase(from.name, own[slot]);
        });
    if (same == subdirectories.end()) {
      unpaired.push_back(&from);
      continue;
    }
    paired[*same] = true;
    directory.records[*same].joliet = {from.lsn, static_cast<std::uint32_t>(from.size)};
  }
  std::vector<std::size_t> left;
  for (std::size_t slot : subdirectories)
    if (!paired[slot]) left.push_back(slot);
  if (unpaired.empty() || left.empty()) return;
  // The files' first sectors of each directory left, of either tree.
  auto file_places = [this](const Extent& extent) {
    std::vector<JolietRecord> records;
    std::set<std::uint64_t> places;
    if (ReadJolietRecords(extent, false, records))
      for (const JolietRecord& record : records)
        if (!record.directory && record.size > 0) places.insert(record.lsn);
    return places;
  };
  std::vector<std::set<std::uint64_t>> left_places;
  for (std::size_t slot : left) {
    const Record& record = directory.records[slot];
    left_places.push_back(file_places({record.lsn, static_cast<std::uint32_t>(record.size)}));
  }
  for (const JolietRecord* from : unpaired) {
    const std::set<std::uint64_t> places =
        file_places({from->lsn, static_cast<std::uint32_t>(from->size)});
    std::size_t chosen = SIZE_MAX;
    for (std::size_t i = 0; i < left.size() && chosen == SIZE_MAX; ++i) {
      if (paired[left[i]]) continue;
      const bool shared = std::any_of(places.begin(), places.end(), [&](std::uint64_t place) {
        return left_places[i].count(place) != 0;
      });
      if (shared) chosen = i;
    }
    // Directories without files of their own: by the name the tools make of it, else
    // the one left when only one is.
    for (std::size_t i = 0; i < left.size() && chosen == SIZE_MAX; ++i) {
      if (paired[left[i]] || !places.empty() || !left_places[i].empty()) continue;
      if (UsualIsoName(from->name, true) == own[left[i]] ||
          (unpaired.size() == 1 && left.size() == 1))
        chosen = i;
    }
    if (chosen == SIZE_MAX) continue;
    const std::size_t slot = left[chosen];
    paired[slot] = true;
    directory.records[slot].joliet = {from->lsn, static_cast<std::uint32_t>(from->size)};
    add(*from, slot);
  }
}

// Gives the directory from the cache or reads it, finding its record through Find, which loads the
// parent in turn: "/A/B" asks for "/A", then "/", where root_ ends the recursion. The pointer
// belongs to the cache and holds only until a later Load empties it.
const ImageBackEnd::Directory* ImageBackEnd::Load(const std::string& path, int& error) {
  error = dos_error::kNone;
  const std::string key = path.empty() ? std::string("/") : path;
  if (auto found = directories_.find(key); found != directories_.end()) return found->second.get();
  Record extent;
  if (key == "/") {
    extent = root_;
  } else if (!Find(key, extent, error)) {
    // A missing name is "file not found" to Find, but here it was to serve as a directory, which
    // DOS reports as a missing path.
    if (error == dos_error::kFileNotFound) error = dos_error::kPathNotFound;
    return nullptr;
  } else if ((extent.flags & kFlagDirectory) == 0) {
    error = dos_error::kPathNotFound;
    return nullptr;
  }
  auto directory = std::make_unique<Directory>();
  error = ParseDirectory(extent, *directory);
  // A directory that failed to parse is not kept, so the next call reads it again.
  if (error != dos_error::kNone) return nullptr;
  const std::size_t held = directory->records.size() + directory->extents.size();
  cachedRecords_ += held;
  // Emptied before the new directory goes in, so the pointer returned is good even when this one
  // alone passes the limit.
  if (cachedRecords_ > kCachedRecords) {
    directories_.clear();  // bounded memory: the directories are read again when asked
    cachedRecords_ = held;
  }
  return directories_.emplace(key, std::move(directory)).first->second.get();
}

// The record is copied out and so outlives the cache entry. in, when asked for, receives the
// directory whose extents list the record refers to, or null for the root; it is as short-lived as
// a pointer from Load.
bool ImageBackEnd::Find(const std::string& path, Record& record, int& error, const Directory** in) {
  if (in != nullptr) *in = nullptr;
  if (path.empty() || path == "/") {
    record = root_;
    return true;
  }
  const std::size_t slash = path.rfind('/');
  // "/A/B.TXT" gives "/A" and "B.TXT"; both "/B.TXT" and "B.TXT" are looked up in the root.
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
  // Nothing on the disc can be written, so files and directories alike are read-only.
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
  // The record carries a single time, which stands for both.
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

int ImageBackEnd::FindOtherName(const std::string& directory, std::string_view name,
                                std::string& entry_name) {
  int error = dos_error::kNone;
  const Directory* found = Load(directory, error);
  if (found == nullptr) return error;
  const NameIndex::Name* match = found->otherNames.Find(name);
  if (match == nullptr) return dos_error::kFileNotFound;
  entry_name = match->entry;
  return dos_error::kNone;
}

std::string ImageBackEnd::OtherSpelling(const std::string& path) {
  std::string spelled = "/";
  std::string here = "/";
  bool other = false;
  for (std::size_t at = 1; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    int error = dos_error::kNone;
    const Directory* directory = Load(here, error);
    if (directory == nullptr) return {};
    std::string part = name;
    if (const NameIndex::Name* own = directory->names.Find(name)) {
      // The first of its other names: the Rock Ridge name where there is one, whole.
      for (const NameIndex::Name& candidate : directory->otherNames.Names()) {
        if (candidate.slot != own->slot) continue;
        part = UpperCased(candidate.form);
        other = true;
        break;
      }
    }
    if (spelled.back() != '/') spelled.push_back('/');
    spelled += part;
    here = Join(here, name);
  }
  return other ? spelled : std::string();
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
    const std::vector<const NameIndex::Name*> own = found->names.PlainMatches(pattern);
    for (const NameIndex::Name* name : own) take(*name);
    // A name that is none of the records' own is looked for among their other names;
    // the entry found is given by its own name.
    if (own.empty()) {
      for (const NameIndex::Name* name : found->otherNames.PlainMatches(pattern))
        take(NameIndex::Name{name->entry, name->entry, name->slot});
    }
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
  const std::size_t first = entries.size();
  entries.reserve(entries.size() + found.size());
  for (DirectoryEntry& entry : found) entries.push_back(SurveyedEntry{std::move(entry), true, {}});
  int error = dos_error::kNone;
  const Directory* held = Load(directory, error);
  if (held == nullptr || held->otherNames.Size() == 0) return dos_error::kNone;
  std::map<std::string_view, std::size_t> by_entry;
  for (std::size_t at = first; at < entries.size(); ++at)
    by_entry.emplace(entries[at].hostName, at);
  for (const NameIndex::Name& other : held->otherNames.Names()) {
    if (const auto entry = by_entry.find(other.entry); entry != by_entry.end())
      entries[entry->second].otherNames.push_back(other.form);
  }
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
    // Copied out of the cached directory, since the reader may live on after a later Load has
    // dropped it.
    const auto first = in->extents.begin() + record.firstExtent;
    extents.assign(first, first + record.extentCount);
  }
  EntryInfo info;
  Describe(record, info);
  // The reader shares ownership of the image, so the library's handle stays open as long as the
  // reader does.
  reader = std::make_unique<ImageFileReader>(shared_from_this(), std::move(extents), info);
  return dos_error::kNone;
}

int ImageBackEnd::HostFile(const std::string&, std::string& host_path) const {
  host_path.clear();
  return dos_error::kAccessDenied;  // a CD-ROM is written by nobody
}

}  // namespace tarno
