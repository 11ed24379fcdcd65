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

  // The image offset of the record of `identifier`: -1 when there is none.
  off_t Find(std::string_view identifier) const {
    const std::string bytes = Bytes(0, static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)));
    for (std::size_t at = bytes.find(identifier); at != std::string::npos;
         at = bytes.find(identifier, at + 1)) {
      if (at < 33) continue;
      const std::size_t record = at - 33;
      const auto length = static_cast<unsigned char>(bytes[record]);
      if (static_cast<unsigned char>(bytes[record + 32]) == identifier.size() && length >= 34 &&
          33 + identifier.size() <= length) {
        return static_cast<off_t>(record);
      }
    }
    return -1;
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

}  // namespace tarno::test
