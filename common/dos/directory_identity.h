// SPDX-License-Identifier: MIT
#pragma once
// Which host directory a DOS path names, as its device and inode number: a walk over
// a disc that meets a directory again through a symbolic link can tell it has been there.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // On a drive with no host directory behind it (an image, which has no links): the
  // directory's own path there, which names it alone. Empty for a host directory.
  std::string path;
  friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
  friend bool operator<(const DirectoryIdentity& a, const DirectoryIdentity& b) {
    if (a.device != b.device) return a.device < b.device;
    if (a.inode != b.inode) return a.inode < b.inode;
    return a.path < b.path;
  }
};

// 0 and the identity of the directory (symbolic links followed); else the DOS error
// number (3 when the path names no directory).
int GetDirectoryIdentity(std::string_view dos_path, DirectoryIdentity& identity);

}  // namespace tarno
