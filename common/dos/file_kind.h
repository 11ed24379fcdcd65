#pragma once
// What a host file is and which file it is. A DOS program could only meet files; a
// host path may name a directory, a device or a FIFO, which are never read as text
// (a device can answer without end), and two paths may name one file.

#include <cstdint>
#include <string>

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

// The device and inode pair: equal for every name of one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileFacts {
  FileKind kind = FileKind::kMissing;
  FileIdentity identity;  // when not missing
};

// Symbolic links are followed; a path that cannot be examined counts as missing.
FileFacts HostFileFacts(const std::string& host_path);

// The host path from the root (a relative one joined to the current directory), for
// messages that must name a file wherever the program ran.
std::string AbsoluteHostPath(const std::string& host_path);

// "a directory", "a character device", ... for messages; "a file" for a regular one.
const char* FileKindText(FileKind kind);

}  // namespace tarno
