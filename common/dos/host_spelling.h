// SPDX-License-Identifier: MIT
#pragma once
// Where a file that a DOS path names lies on the host, spelled as the host spells it
// (a mounted disc shows "pkz204g.exe" where DOS saw PKZ204G.EXE): what a program on
// the host that matches names exactly (a BBS package's importer) must be given.
//
// A host drive gives its own entry. An image drive has no host file behind it: the
// disc is where the host mounts it, which TARNO_MOUNT_<L> names (the tree the image was
// made from serves as well). The entry is looked up there as every DOS name is, in
// any letter case; where the tree is not on this machine, the image's own names
// stand below the mount point.

#include <string>
#include <string_view>

namespace tarno {

// The host directory that TARNO_MOUNT_<L> names for drive L (either case), without a
// final "/"; empty when it is not set.
std::string MountPoint(char letter);

struct HostSpelling {
  int error = 0;           // 0, or the DOS error of the look-up (2, 3, 152)
  bool unmounted = false;  // on an image drive without TARNO_MOUNT_<L>: no host path
  std::string path;        // the absolute host path when error is 0 and it is mounted
};

// The host path of the existing file or directory that dos_path names.
HostSpelling HostSpellingOf(std::string_view dos_path);

}  // namespace tarno
