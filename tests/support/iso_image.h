// SPDX-License-Identifier: MIT
#pragma once
// ISO 9660 images built at test time with `xorriso -as mkisofs` from a small tree, and
// a patcher of their directory records for the damaged or hostile discs.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The directory records of an image file, patched in place. A record is found by its
// identifier as the disc holds it ("GAME.ZIP;1"); the image must not hold those bytes
// elsewhere (build it without -J and -R, from files whose data differ from the names).
class IsoRecords {
 public:
  static constexpr std::uint32_t kSector = 2048;

  explicit IsoRecords(const std::string& image) : fd_(open(image.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~IsoRecords() {
    if (fd_ >= 0) close(fd_);
  }
  IsoRecords(const IsoRecords&) = delete;
  IsoRecords& operator=(const IsoRecords&) = delete;

  // The image offsets of every record of `identifier`, in image order.
  std::vector<off_t> FindAll(std::string_view identifier) const {
    constexpr std::size_t kNameAt = 33, kNameLengthAt = 32;
    std::vector<off_t> records;
    const std::string bytes = Bytes(0, static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)));
    for (std::size_t at = bytes.find(identifier); at != std::string::npos;
         at = bytes.find(identifier, at + 1)) {
      if (at < kNameAt) continue;
      const std::size_t record = at - kNameAt;
      const auto length = static_cast<unsigned char>(bytes[record]);
      // A directory record, not a path table entry or file data that holds the same
      // bytes: its name length and its own length agree, and it lies within one sector.
      if (static_cast<unsigned char>(bytes[record + kNameLengthAt]) == identifier.size() &&
          length >= kNameAt + identifier.size() && record % kSector + length <= kSector) {
        records.push_back(static_cast<off_t>(record));
      }
    }
    return records;
  }
  // The image offset of the (first) record of `identifier`: -1 when there is none.
  off_t Find(std::string_view identifier) const {
    const std::vector<off_t> records = FindAll(identifier);
    return records.empty() ? -1 : records.front();
  }
  std::uint32_t Lsn(off_t record) const { return Le32(record + 2); }
  std::uint32_t Size(off_t record) const { return Le32(record + 10); }
  std::uint8_t Flags(off_t record) const {
    return static_cast<std::uint8_t>(Bytes(record + 25, 1)[0]);
  }
  void SetLsn(off_t record, std::uint32_t lsn) const { PutBoth32(record + 2, lsn); }
  void SetSize(off_t record, std::uint32_t size) const { PutBoth32(record + 10, size); }
  void SetFlags(off_t record, std::uint8_t flags) const {
    Put(record + 25, std::string(1, static_cast<char>(flags)));
  }
  // A new identifier of the same length.
  void Rename(off_t record, std::string_view identifier) const {
    Put(record + 33, std::string(identifier));
  }
  // Bytes at `offset` of the image, growing it (a sparse file) as needed.
  void Put(off_t offset, const std::string& bytes) const {
    if (pwrite(fd_, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
      abort();
    }
  }
  std::string Bytes(off_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    const ssize_t got = pread(fd_, bytes.data(), count, offset);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  }
  // Makes the image `bytes` long (the new part reads as zeros and takes no space).
  void Resize(off_t bytes) const {
    if (ftruncate(fd_, bytes) != 0) abort();
  }
  bool Good() const { return fd_ >= 0; }

 private:
  std::uint32_t Le32(off_t at) const {
    const std::string b = Bytes(at, 4);
    if (b.size() < 4) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3])) << 24;
  }
  // Both-endian: little-endian, then the same number big-endian.
  void PutBoth32(off_t at, std::uint32_t value) const {
    std::string b(8, '\0');
    for (int i = 0; i < 4; ++i) {
      b[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
      b[static_cast<std::size_t>(7 - i)] = static_cast<char>(value >> (8 * i));
    }
    Put(at, b);
  }

  int fd_;
};

// Sets the hidden (existence) bit in every directory record of `image` whose
// identifier is `identifier` ("HIDDEN.TXT;1" for a file, "SECRET" for a directory), as
// a disc mastered with hidden entries has it: xorriso cannot set the bit itself. The
// number of records marked (0 when there is none or the image could not be written).
inline int MarkRecordsHidden(const std::string& image, const std::string& identifier) {
  const IsoRecords records(image);
  if (!records.Good()) return 0;
  int marked = 0;
  for (const off_t record : records.FindAll(identifier)) {
    records.SetFlags(record, records.Flags(record) | 1);
    ++marked;
  }
  return marked;
}

}  // namespace tarno::test
