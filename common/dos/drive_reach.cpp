// SPDX-License-Identifier: MIT
#include "common/dos/drive_reach.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// Tells where an opened file really lies: the path of a descriptor is read back from the system
// and compared with the resolved root of a drive letter. The functions that take a DOS path
// resolve it through the drive table, open the host file behind it and put their question to that
// descriptor, not to the name. An empty string stands for a real path that could not be found, and
// RealPathWithin answers false to it.
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string RealHostPath(const std::string& host_path) {
  char resolved[PATH_MAX];
  return realpath(host_path.empty() ? "." : host_path.c_str(), resolved) == nullptr
             ? std::string()
             : std::string(resolved);
}

// Both paths must already be free of links, as the comparison is by text alone. The separator
// after the root is checked too: with root "/srv/c", "/srv/c/x" is within, but "/srv/cd/x" is not,
// since its character 6 is "d".
bool RealPathWithin(const std::string& path, const std::string& root) {
  if (root.empty() || path.empty()) return false;
  if (root == "/") return path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

std::string DescriptorRealPath(int fd) {
  if (fd < 0) return {};
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return {};
  // readlink writes no terminating NUL, so the length it gave bounds the text.
  return std::string(target, static_cast<std::size_t>(length));
}

char DriveLetterOf(std::string_view dos_path) {
  if (dos_path.size() < 2 || !IsDriveLetter(dos_path[0]) || dos_path[1] != ':') return 0;
  return static_cast<char>(dos_path[0] & ~0x20);
}

bool DescriptorWithinDrive(char letter, int fd) {
  const std::string root = DriveRoot(letter);
  if (root.empty() || fd < 0) return false;
  // The root may itself be reached through links, while a descriptor's path has none: unresolved,
  // the two would not match.
  const std::string real_root = RealHostPath(root);
  if (real_root.empty()) return false;
  return RealPathWithin(DescriptorRealPath(fd), real_root);
}

bool MayBeLinkedByAnother(char letter, int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1 ||
      st.st_uid != geteuid())
    return false;
  const std::string root = DriveRoot(letter);
  const std::string real_root = root.empty() ? std::string() : RealHostPath(root);
  const std::string path = DescriptorRealPath(fd);
  // What cannot be told counts as linked.
  if (real_root.empty() || path.empty() || !RealPathWithin(path, real_root)) return true;
  // Each directory from the root down to the file's own.
  for (std::size_t at = real_root == "/" ? 0 : real_root.size();;) {
    // With root "/srv/c" and file "/srv/c/a/f", `at` is 6, then 8: "/srv/c" and "/srv/c/a" are
    // looked at, and the file itself is not.
    const std::string directory = at == 0 ? std::string("/") : path.substr(0, at);
    struct stat dir;
    if (lstat(directory.c_str(), &dir) != 0) return true;
    if ((dir.st_mode & (S_IWOTH | S_IWGRP)) != 0 || (dir.st_uid != geteuid() && dir.st_uid != 0))
      return true;
    at = path.find('/', at + 1);
    if (at == std::string::npos) return false;
  }
}

// A path without a drive letter, one that does not resolve and an entry of an image all give
// false.
bool PathMayBeLinkedByAnother(std::string_view dos_path) {
  const char letter = DriveLetterOf(dos_path);
  if (letter == 0) return false;
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  std::string host;
  if (resolved.error != dos_error::kNone ||
      resolved.backEnd->HostFile(resolved.path, host) != dos_error::kNone || host.empty())
    return false;
  // O_PATH only locates the file, so no read permission on it is needed.
  const int fd = open(host.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  const bool linked = MayBeLinkedByAnother(letter, fd);
  close(fd);
  return linked;
}

int PathWithinDrive(std::string_view dos_path) {
  const char letter = DriveLetterOf(dos_path);
  if (letter == 0) return dos_error::kPathNotFound;
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (resolved.error != dos_error::kNone) return resolved.error;
  std::string host;
  // An image has no host file behind its names, and no links.
  if (resolved.backEnd->HostFile(resolved.path, host) != dos_error::kNone) return dos_error::kNone;
  const int fd = open(host.empty() ? "." : host.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno);
  const bool within = DescriptorWithinDrive(letter, fd);
  close(fd);
  return within ? dos_error::kNone : dos_error::kAccessDenied;
}

}  // namespace tarno
