// SPDX-License-Identifier: MIT
#pragma once
// How far a path that someone else wrote may reach: a path from the root of a mapped
// drive, and on a host drive nothing outside the tree the drive maps to, whatever
// links lie on the way (as Samba does not follow links out of a share). The checks
// that count are made on descriptors: what was opened is what is checked.

#include <string_view>

namespace tarno {

// The letter (upper case) of a DOS path that starts at a drive's root
// ("E:\FILES\A.ZIP", "e:/a"), or 0: a host path, a relative path and "C:NAME" have none.
char RootedDriveLetter(std::string_view dos_path);

// True when the host file or directory open in `fd` lies in the tree that drive
// `letter` maps to, its root's real path or below. Every link on the way was followed
// by the open, so the descriptor's own path is where the file really is. False for an
// unmapped drive, and where the descriptor's path cannot be read.
bool DescriptorWithinDrive(char letter, int fd);

// The same for what a DOS path from a drive's root names now (an existing entry): 0
// when it lies within the drive (an image drive holds no links: always), 5 when a link
// leads out of it, or the DOS error of a path that cannot be resolved.
int PathWithinDrive(std::string_view dos_path);

}  // namespace tarno
