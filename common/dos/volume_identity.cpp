// SPDX-License-Identifier: MIT
#include "common/dos/volume_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace tarno {
namespace {

// Reads one 2048-byte sector at byte 32768 of a disc or image and takes the fields that tell one
// disc from another. Any failure returns the default identity, with `known` false.
constexpr off_t kPrimaryVolumeAt = 16 * 2048;
constexpr std::size_t kDescriptorSize = 2048;

}  // namespace

VolumeIdentity ReadVolumeIdentity(const std::string& host_path) {
  VolumeIdentity identity;
  // With O_NONBLOCK, Linux opens a CD-ROM drive even when it holds no disc; the read below then
  // fails instead.
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return identity;
  unsigned char sector[kDescriptorSize];
  const ssize_t got = pread(fd, sector, sizeof sector, kPrimaryVolumeAt);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof sector) || sector[0] != 1 ||
      std::memcmp(sector + 1, "CD001", 5) != 0)
    return identity;
  identity.volumeId.assign(reinterpret_cast<const char*>(sector + 40), 32);
  identity.created.assign(reinterpret_cast<const char*>(sector + 813), 17);
  // Least significant byte first: 0, 1, 0, 0 gives 256. Each byte is widened before its shift, as
  // 128 or more shifted by 24 would not fit an int.
  identity.blocks = static_cast<std::uint32_t>(sector[80]) |
                    (static_cast<std::uint32_t>(sector[81]) << 8) |
                    (static_cast<std::uint32_t>(sector[82]) << 16) |
                    (static_cast<std::uint32_t>(sector[83]) << 24);
  identity.known = true;
  return identity;
}

std::string VolumeName(const VolumeIdentity& identity) {
  // Works on a copy, so the identity keeps its padding for comparison.
  std::string name = identity.volumeId;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

}  // namespace tarno
