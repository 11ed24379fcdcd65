// SPDX-License-Identifier: MIT
#pragma once
// What a host file is and which file it is. A DOS program could only meet files; a
// host path may name a directory, a device or a FIFO, which are never read as text
// (a device can answer without end), and two paths may name one file.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

enum class FileKind {
  kMissing,
  kRegular,
  kDirectory,
  kCharacterDevice,
  kBlockDevice,
  kFifo,
  kSocket,
};

// The host file behind a path: device and inode. Two paths name the same file when
// their identities are equal; an unknown identity equals none.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

struct FileFacts {
  FileKind kind = FileKind::kMissing;
  FileIdentity identity;  // when not missing
};

// The kind that the mode bits of a stat give (a link's own mode gives kMissing).
FileKind FileKindOfMode(mode_t mode);

// What stands under a path's last name itself, a link not followed: `link` for a
// symbolic link (its kind then kMissing). A path that cannot be examined is missing.
struct EntryFacts {
  FileKind kind = FileKind::kMissing;
  bool link = false;
  FileIdentity identity;
};
EntryFacts DosEntryFacts(std::string_view dos_path);

// Symbolic links are followed; a path that cannot be examined counts as missing.
FileFacts HostFileFacts(const std::string& host_path);
// The file open in fd (a negative fd, or one that cannot be examined: unknown).
FileIdentity DescriptorIdentity(int fd);
// The size of the file open in fd: false when it cannot be had.
bool DescriptorSize(int fd, std::uint64_t& size);

// The host path from the root (a relative one joined to the current directory), for
// messages that must name a file wherever the program ran.
std::string AbsoluteHostPath(const std::string& host_path);

// "a directory", "a character device", ... for messages; "a file" for a regular one.
const char* FileKindText(FileKind kind);

// The kind of what a DOS path names (links followed). kMissing also for a path that
// cannot be resolved; `error` then holds the DOS error (2 or 3).
FileKind FileKindOf(std::string_view dos_path, int& error);
// "a directory", "a FIFO", "a socket", "a device", for messages about a DOS path.
const char* DescribeFileKind(std::string_view dos_path);

}  // namespace tarno
