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
  std::error_code ignored;
  std::filesystem::remove_all(host_path, ignored);
}

}  // namespace

int BeginDirectoryReplacement(const std::string& host_path, DirectoryReplacement& replacement) {
  replacement = DirectoryReplacement{};
  struct stat st {};
  if (lstat(host_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  std::string pattern = JoinHostPath(ParentOf(host_path), "." + BaseOf(host_path) + ".XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return DosErrorAt(errno, host_path, true);
  replacement.finalPath = host_path;
  replacement.temporaryPath = pattern;
  return dos_error::kNone;
}

int MakeDirectoryIn(const DirectoryReplacement& replacement, std::string_view relative) {
  const std::string path = JoinHostPath(replacement.temporaryPath, relative);
  if (mkdir(path.c_str(), 0777) == 0) return dos_error::kNone;
  return DosErrorFromErrno(errno, true);
}

int WriteFileIn(const DirectoryReplacement& replacement, std::string_view relative,
                std::string_view bytes) {
  const std::string path = JoinHostPath(replacement.temporaryPath, relative);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int write_errno = WriteAll(fd, bytes);
  int error = write_errno == 0 ? dos_error::kNone : DosErrorFromErrno(write_errno, true);
  if (close(fd) != 0 && error == dos_error::kNone && errno != EINTR)
    error = DosErrorFromErrno(errno, true);
  return error;
}

int CommitDirectoryReplacement(DirectoryReplacement& replacement) {
  // One sync for every file of the tree: what is swapped in is on the disc.
  const int fd = open(replacement.temporaryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int synced = syncfs(fd);
  const int sync_errno = errno;
  close(fd);
  if (synced != 0) return DosErrorFromErrno(sync_errno, true);

  const char* from = replacement.temporaryPath.c_str();
  const char* to = replacement.finalPath.c_str();
  struct stat st {};
  if (lstat(to, &st) != 0) {
    if (rename(from, to) != 0) return DosErrorFromErrno(errno, true);
    replacement.temporaryPath.clear();
    return dos_error::kNone;
  }
  if (!S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  if (Exchange(from, to) == 0) {
    RemoveTree(replacement.temporaryPath);  // now the old tree
    replacement.temporaryPath.clear();
    return dos_error::kNone;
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
  return dos_error::kNone;
}

void DiscardDirectoryReplacement(DirectoryReplacement& replacement) {
  if (!replacement.Pending()) return;
  RemoveTree(replacement.temporaryPath);
  replacement.temporaryPath.clear();
}

}  // namespace tarno
