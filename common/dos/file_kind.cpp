// SPDX-License-Identifier: MIT
#include "common/dos/file_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_back_end.h"
#include "common/system/dos_error.h"

namespace tarno {

// Turns stat results into kinds and identities for host paths, open descriptors and DOS paths.
// FileKindOf and DescribeFileKind go through StatOf, which asks the host file where there is one
// and otherwise makes up a mode from the back-end's entry. DosEntryFacts uses lstat instead, and
// turns to StatOf only when resolving gave access denied. What cannot be examined comes back as
// missing, unknown or false.
FileKind FileKindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kMissing;
}

FileFacts HostFileFacts(const std::string& host_path) {
  struct stat st;
  // An empty path stands for the current directory; stat itself would fail on it with ENOENT.
  if (stat(host_path.empty() ? "." : host_path.c_str(), &st) != 0) return {};
  FileFacts facts;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    true};
  facts.kind = FileKindOfMode(st.st_mode);
  return facts;
}

FileIdentity DescriptorIdentity(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// On failure `size` keeps the value it had.
bool DescriptorSize(int fd, std::uint64_t& size) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// Works on the text alone: links and ".." stay as they are. In /home/u, "././out/" gives
// "/home/u/out".
std::string AbsoluteHostPath(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  char directory[PATH_MAX];
  // Without a current directory to join, the relative path is returned unchanged.
  if (getcwd(directory, sizeof directory) == nullptr) return host_path;
  std::string path(directory);
  if (path != "/") path += '/';
  std::string_view rest = host_path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == ".") rest = {};
  path += rest;
  // Also removes the slash added above when the path was "." or empty; a bare "/" stays.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

const char* FileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing: return "missing";
    case FileKind::kRegular: return "a file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kCharacterDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kSocket: return "a socket";
  }
  return "";
}

namespace {

// The mode bits of what a DOS path names, on whatever stands behind its drive: a host
// file is asked for its real kind; an image holds only files and directories.
bool StatOf(std::string_view dos_path, struct stat& st, int& error) {
  error = dos_error::kNone;
  const DrivePath drive = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (drive.error != dos_error::kNone || !drive.backEnd) {
    error = drive.error != dos_error::kNone ? drive.error : dos_error::kPathNotFound;
    return false;
  }
  std::string host;
  // Any error from HostFile leads on to the back-end's own Stat, not to a failure.
  if (drive.backEnd->HostFile(drive.path, host) == dos_error::kNone) {
    if (stat(host.c_str(), &st) != 0) {
      error = DosErrorFromErrno(errno);
      return false;
    }
    return true;
  }
  EntryInfo info;
  error = drive.backEnd->Stat(drive.path, info);
  if (error != dos_error::kNone) return false;
  // Only the mode is filled in; device, inode and size stay zero, so callers must not take an
  // identity from this result.
  st = {};
  st.st_mode = info.directory ? S_IFDIR : S_IFREG;
  return true;
}

}  // namespace

EntryFacts DosEntryFacts(std::string_view dos_path) {
  EntryFacts facts;
  const HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  struct stat st;
  if (host.error != dos_error::kNone) {
    // An image holds files and directories only, and no host file stands behind them.
    int error = 0;
    // The facts get a kind but no identity here, so they compare equal to nothing. Any other error
    // leaves the entry missing.
    if (host.error == dos_error::kAccessDenied && StatOf(dos_path, st, error))
      facts.kind = FileKindOfMode(st.st_mode);
    return facts;
  }
  if (lstat(host.path.empty() ? "." : host.path.c_str(), &st) != 0) return facts;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    true};
  // A link whose target is gone still gets its identity and `link` set, as lstat looks at the link
  // itself.
  facts.link = S_ISLNK(st.st_mode);
  facts.kind = FileKindOfMode(st.st_mode);
  return facts;
}

FileKind FileKindOf(std::string_view dos_path, int& error) {
  struct stat st;
  if (!StatOf(dos_path, st, error)) return FileKind::kMissing;
  return FileKindOfMode(st.st_mode);
}

const char* DescribeFileKind(std::string_view dos_path) {
  struct stat st;
  int error = 0;
  if (!StatOf(dos_path, st, error)) return "missing";
  if (S_ISREG(st.st_mode)) return "an ordinary file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  // Character and block devices both end here; StatOf follows links, so no link does.
  return "a device";
}

}  // namespace tarno
