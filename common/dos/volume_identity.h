// SPDX-License-Identifier: MIT
#pragma once
// Which disc is in a CD-ROM drive, or in an image file: the identity its primary volume
// descriptor gives (sector 16: the volume identifier, the volume's creation time and its
// size in blocks). A block device keeps its name and its status when another disc goes
// in, and an image file rewritten in place may keep both too: only the disc says which
// one it is.

#include <cstdint>
#include <string>

namespace tarno {

struct VolumeIdentity {
  std::string volumeId;  // 32 characters, as recorded
  std::string created;   // the 17 bytes of the creation date and time, as recorded
  std::uint32_t blocks = 0;
  bool known = false;  // false: no primary volume descriptor could be read
  friend bool operator==(const VolumeIdentity&, const VolumeIdentity&) = default;
};

// The identity of the disc in the device or image file at `host_path`; not known where
// it cannot be opened or read, or sector 16 holds no primary volume descriptor.
VolumeIdentity ReadVolumeIdentity(const std::string& host_path);

// The volume identifier without the blanks that pad it, for messages.
std::string VolumeName(const VolumeIdentity& identity);

}  // namespace tarno
