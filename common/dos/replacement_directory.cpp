// SPDX-License-Identifier: MIT
#include "common/dos/replacement_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/system/write_all.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace tarno {
namespace {

constexpr int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string ParentOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : host_path.substr(0, slash);
}

std::string BaseOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

int Exchange(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

void RemoveTree(const std::string& host_path) {
  // (The standard library's removal opens each directory without following a link.)
  std::error_code ignored;
  std::filesystem::remove_all(host_path, ignored);
}

// True when host_path names the directory that is open as `directory` (not a link).
bool NamesDirectory(const std::string& host_path, int directory) {
  struct stat named {};
  struct stat held {};
  if (lstat(host_path.c_str(), &named) != 0 || fstat(directory, &held) != 0) return false;
  return S_ISDIR(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void CloseDirectory(DirectoryReplacement& replacement) {
  if (replacement.directory >= 0) close(replacement.directory);
  replacement.directory = -1;
}

// The mode a directory made now gets: 0777 less the process's mask.
mode_t NewDirectoryMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

}  // namespace

DirectoryReplacement::~DirectoryReplacement() { DiscardDirectoryReplacement(*this); }

int BeginDirectoryReplacement(const std::string& host_path, DirectoryReplacement& replacement) {
  DiscardDirectoryReplacement(replacement);
  replacement.finalPath.clear();
  struct stat st {};
  if (lstat(host_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  std::string pattern = JoinHostPath(ParentOf(host_path), "." + BaseOf(host_path) + ".XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return DosErrorAt(errno, host_path, true);
  const int directory = open(pattern.c_str(), kOpenDirectory);
  struct stat made {};
  // What mkdtemp made is this user's and private; anything else under the name was put
  // there by someone else at once.
  if (directory < 0 || fstat(directory, &made) != 0 || made.st_uid != geteuid() ||
      (made.st_mode & 0777) != 0700) {
    if (directory >= 0) close(directory);
    return dos_error::kAccessDenied;
  }
  replacement.finalPath = host_path;
  replacement.temporaryPath = pattern;
  replacement.directory = directory;
  return dos_error::kNone;
}

int MakeDirectoryIn(const DirectoryReplacement& replacement, std::string_view name) {
  if (mkdirat(replacement.directory, std::string(name).c_str(), 0777) == 0) return dos_error::kNone;
  return DosErrorFromErrno(errno, true);
}

int WriteFileIn(const DirectoryReplacement& replacement, std::string_view relative,
                std::string_view bytes) {
  int where = replacement.directory;
  std::string name(relative);
  if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
    where = openat(replacement.directory, name.substr(0, slash).c_str(), kOpenDirectory);
    if (where < 0) return DosErrorFromErrno(errno, true);
    name.erase(0, slash + 1);
  }
  const int fd =
      openat(where, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  const int open_errno = errno;
  if (where != replacement.directory) close(where);
  if (fd < 0) return DosErrorFromErrno(open_errno, true);
  const int write_errno = WriteAll(fd, bytes);
  int error = write_errno == 0 ? dos_error::kNone : DosErrorFromErrno(write_errno, true);
  if (close(fd) != 0 && error == dos_error::kNone && errno != EINTR)
    error = DosErrorFromErrno(errno, true);
  return error;
}

int CommitDirectoryReplacement(DirectoryReplacement& replacement) {
  if (fchmod(replacement.directory, NewDirectoryMode()) != 0) return DosErrorFromErrno(errno, true);
  // One sync for every file of the tree: what is swapped in is on the disc.
  if (syncfs(replacement.directory) != 0) return DosErrorFromErrno(errno, true);
  if (!NamesDirectory(replacement.temporaryPath, replacement.directory))
    return dos_error::kAccessDenied;

  const char* from = replacement.temporaryPath.c_str();
  const char* to = replacement.finalPath.c_str();
  struct stat st {};
  if (lstat(to, &st) != 0) {
    if (rename(from, to) != 0) return DosErrorFromErrno(errno, true);
    const bool in_place = NamesDirectory(replacement.finalPath, replacement.directory);
    replacement.temporaryPath.clear();
    CloseDirectory(replacement);
    return in_place ? dos_error::kNone : dos_error::kAccessDenied;
  }
  if (!S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  if (Exchange(from, to) == 0) {
    // The old tree is under the temporary's name now, unless the names were changed
    // under the swap: then nothing is removed by a name.
    const bool in_place = NamesDirectory(replacement.finalPath, replacement.directory);
    if (in_place) RemoveTree(replacement.temporaryPath);
    replacement.temporaryPath.clear();
    CloseDirectory(replacement);
    return in_place ? dos_error::kNone : dos_error::kAccessDenied;
  }
  // A file system without the exchange: the old tree steps aside first, so the name
  // is missing for a moment, never half-filled.
  std::string aside = JoinHostPath(ParentOf(replacement.finalPath),
                                   "." + BaseOf(replacement.finalPath) + ".old.XXXXXX");
  if (mkdtemp(aside.data()) == nullptr) return DosErrorFromErrno(errno, true);
  if (rename(to, aside.c_str()) != 0) {
    const int error = DosErrorFromErrno(errno, true);
    rmdir(aside.c_str());
    return error;
  }
  if (rename(from, to) != 0) {
    const int error = DosErrorFromErrno(errno, true);
    rename(aside.c_str(), to);
    return error;
  }
  RemoveTree(aside);
  replacement.temporaryPath.clear();
  CloseDirectory(replacement);
  return dos_error::kNone;
}

void DiscardDirectoryReplacement(DirectoryReplacement& replacement) {
  if (replacement.Pending() && replacement.directory >= 0 &&
      NamesDirectory(replacement.temporaryPath, replacement.directory))
    RemoveTree(replacement.temporaryPath);
  replacement.temporaryPath.clear();
  CloseDirectory(replacement);
}

}  // namespace tarno
