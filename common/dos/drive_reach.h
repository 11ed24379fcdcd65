// SPDX-License-Identifier: MIT
#pragma once
// How far a path that someone else wrote may reach: a path from the root of a mapped
// drive, and on a host drive nothing outside the tree the drive maps to, whatever
// links lie on the way (as Samba does not follow links out of a share). The checks
// that count are made on descriptors: what was opened is what is checked.

#include <string>
#include <string_view>

namespace tarno {

// The letter (upper case) of a DOS path on a drive ("E:\FILES\A.ZIP", "e:/a", and
// "E:NAME", which the layer finds at the drive's root), or 0: a host path and a
// relative path have none.
char DriveLetterOf(std::string_view dos_path);

// True when the host file or directory open in `fd` lies in the tree that drive
// `letter` maps to, its root's real path or below. Every link on the way was followed
// by the open, so the descriptor's own path is where the file really is. False for an
// unmapped drive, and where the descriptor's path cannot be read.
bool DescriptorWithinDrive(char letter, int fd);

// The real path of a host path (every link resolved), or "" when it has none.
std::string RealHostPath(const std::string& host_path);
// True when real path `path` is `real_root` or lies below it.
bool RealPathWithin(const std::string& path, const std::string& real_root);
// The real path of what an open descriptor stands for ("" when it cannot be told).
std::string DescriptorRealPath(int fd);

// True when the host file open in `fd`, on drive `letter`, is this user's and has
// another name that someone else may have given it: it has more than one link, and a
// directory on the way from the drive's root to it (as the descriptor's path goes) may
// be written by another user. Where any user may link any file (fs.protected_hardlinks
// off), such a file may be a private file of this user's, linked into a node's
// directory to have it copied out.
bool MayBeLinkedByAnother(char letter, int fd);

// MayBeLinkedByAnother for what a DOS path on a drive names now (false where it cannot
// be opened, or names no host file).
bool PathMayBeLinkedByAnother(std::string_view dos_path);

// Within the drive, for what a DOS path on a drive names now (an existing entry): 0
// when it lies within the drive (an image drive holds no links: always), 5 when a link
// leads out of it, or the DOS error of a path that cannot be resolved.
int PathWithinDrive(std::string_view dos_path);

}  // namespace tarno
