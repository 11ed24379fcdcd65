// SPDX-License-Identifier: MIT
#include "common/dos/held_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_locks.h"
#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

// No DOS name holds a separator: a host name that does is no entry a DOS program could
// have meant, and joined to a path it would name a file elsewhere.
bool HoldsSeparator(std::string_view host_name) {
  return host_name.find_first_of("\\/") != std::string_view::npos;
}

}  // namespace

HeldDirectory::~HeldDirectory() { Close(); }

int HeldDirectory::Open(std::string_view dos_directory) {
  Close();
  const HostPath host =
      ResolveDosPath(dos_directory.empty() ? "." : dos_directory, PathUse::kExisting);
  if (host.error != dos_error::kNone) {
    return host.error == dos_error::kFileNotFound ? dos_error::kPathNotFound : host.error;
  }
  const std::string path = host.path.empty() ? std::string(".") : host.path;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == ENOTDIR || errno == ENOENT ? dos_error::kPathNotFound
                                               : DosErrorFromErrno(errno);
  }
  fd_ = fd;
  hostPath_ = path;
  return dos_error::kNone;
}

void HeldDirectory::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  hostPath_.clear();
}

FileIdentity HeldDirectory::Identity() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return {};
  return IdentityOf(st);
}

HeldDirectory::Entry HeldDirectory::Look(const std::string& host_name) const {
  Entry entry;
  entry.hostName = host_name;
  entry.name = HostNameToCp437(host_name);
  struct stat st;
  if (fd_ < 0 || fstatat(fd_, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  entry.identity = IdentityOf(st);
  entry.changed = st.st_ctim;
  entry.links = static_cast<std::uint64_t>(st.st_nlink);
  if (S_ISLNK(st.st_mode)) {
    entry.link = true;
    struct stat target;
    entry.dangling = fstatat(fd_, host_name.c_str(), &target, 0) != 0;
    return entry;
  }
  entry.kind = FileKindOfMode(st.st_mode);
  return entry;
}

int HeldDirectory::List(std::string_view pattern, std::vector<Entry>& entries) const {
  entries.clear();
  if (fd_ < 0) return dos_error::kPathNotFound;
  // A descriptor of its own for the reading: closedir closes it, the held one stays.
  const int reading = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reading < 0) return DosErrorFromErrno(errno);
  DIR* dir = fdopendir(reading);
  if (dir == nullptr) {
    const int error = DosErrorFromErrno(errno);
    close(reading);
    return error;
  }
  for (;;) {
    errno = 0;  // readdir tells its end from a failure only so
    const struct dirent* found = readdir(dir);
    if (found == nullptr) break;
    const std::string host_name = found->d_name;
    // Dot names are hidden, as a search for ordinary files leaves them out.
    if (host_name.empty() || host_name[0] == '.' || HoldsSeparator(host_name)) continue;
    if (!WildcardMatch(pattern, HostNameToCp437(host_name))) continue;
    Entry entry = Look(host_name);
    if (entry.kind == FileKind::kMissing && !entry.link) continue;  // gone meanwhile
    entries.push_back(std::move(entry));
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) return DosErrorFromErrno(read_error);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.name != b.name ? a.name < b.name : a.hostName < b.hostName;
  });
  return dos_error::kNone;
}

int HeldDirectory::OpenRead(const std::string& host_name,
                            std::unique_ptr<FileReader>& reader) const {
  reader.reset();
  if (fd_ < 0) return dos_error::kPathNotFound;
  if (HoldsSeparator(host_name)) return dos_error::kFileNotFound;
  // Only an ordinary file is opened at all: opening a device may act on it.
  const Entry entry = Look(host_name);
  if (entry.kind == FileKind::kMissing && !entry.link) return dos_error::kFileNotFound;
  if (entry.kind != FileKind::kRegular) return dos_error::kAccessDenied;
  int fd;
  do {
    fd = openat(fd_, host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return dos_error::kAccessDenied;
    return DosErrorFromErrno(errno);
  }
  // Swapped for something else between the look and the open: not opened after all.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return dos_error::kAccessDenied;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (const int locked = LockWholeFile(fd, false); locked != dos_error::kNone) {
    close(fd);
    return locked;
  }
  reader = HostFileReaderOf(fd, hostPath_ + "/" + host_name);
  return dos_error::kNone;
}

int HeldDirectory::Delete(const std::string& host_name) const {
  if (fd_ < 0) return dos_error::kPathNotFound;
  if (HoldsSeparator(host_name)) return dos_error::kFileNotFound;
  if (unlinkat(fd_, host_name.c_str(), 0) != 0) {
    return errno == EISDIR || errno == EPERM ? dos_error::kAccessDenied
                                             : DosErrorFromErrno(errno, true);
  }
  return dos_error::kNone;
}

std::string DescribeEntry(const HeldDirectory::Entry& entry) {
  if (entry.link) return entry.dangling ? "a dangling link" : "a link";
  return FileKindText(entry.kind);
}

}  // namespace tarno
