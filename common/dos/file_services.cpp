// SPDX-License-Identifier: MIT
#include "common/dos/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/dos/dos_drives.h"
#include "common/dos/drive_back_end.h"
#include "common/dos/file_locks.h"
#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarno {
namespace {

std::string_view HostBaseName(std::string_view host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

int RenameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#else
  errno = ENOSYS;
  return -1;
#endif
}

// Closes fd, keeping the first error seen.
int CloseKeepingError(int fd, int error) {
  if (close(fd) != 0 && error == dos_error::kNone && errno != EINTR)
    error = DosErrorFromErrno(errno, true);
  return error;
}

}  // namespace

int DeleteFile(std::string_view dos_path) {
  HostPath host = ResolveForWriting(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  struct stat st;
  // DOS deletes files only: no directories, and never a device such as NUL.
  if (lstat(host.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return dos_error::kAccessDenied;
  }
  if (unlink(host.path.c_str()) != 0) return DosErrorAt(errno, host.path, true);
  return dos_error::kNone;
}

int RenameFile(std::string_view old_path, std::string_view new_path) {
  HostPath from = ResolveForWriting(old_path, PathUse::kExisting);
  if (from.error != dos_error::kNone) return from.error;
  HostPath to = ResolveForWriting(new_path, PathUse::kCreate);
  if (to.error != dos_error::kNone) return to.error;
  struct stat st;
  // The look-up is case-insensitive, so this also catches "out.lst" for "OUT.LST".
  if (lstat(to.path.c_str(), &st) == 0) return dos_error::kAccessDenied;

  if (RenameNoReplace(from.path.c_str(), to.path.c_str()) == 0) return dos_error::kNone;
  int err = errno;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != ENOSYS && err != EINVAL && err != EOPNOTSUPP) return DosErrorAt(err, from.path, true);

  // No RENAME_NOREPLACE on this file system: a hard link cannot replace either.
  if (link(from.path.c_str(), to.path.c_str()) == 0) {
    if (unlink(from.path.c_str()) != 0) {
      err = errno;
      unlink(to.path.c_str());
      return DosErrorFromErrno(err);
    }
    return dos_error::kNone;
  }
  err = errno;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != EPERM && err != EOPNOTSUPP && err != EMLINK) return DosErrorAt(err, from.path, true);
  // Neither (a directory, or a file system without hard links): a plain rename after
  // the test above, the best such a file system allows.
  if (lstat(to.path.c_str(), &st) == 0) return dos_error::kAccessDenied;
  if (rename(from.path.c_str(), to.path.c_str()) != 0) return DosErrorAt(errno, from.path, true);
  return dos_error::kNone;
}

namespace {

int StatDosPath(std::string_view dos_path, EntryInfo& info) {
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (resolved.error != dos_error::kNone) return resolved.error;
  return resolved.backEnd->Stat(resolved.path, info);
}

}  // namespace

int GetFileAttributes(std::string_view dos_path, std::uint8_t& attributes) {
  attributes = 0;
  EntryInfo info;
  if (const int error = StatDosPath(dos_path, info); error != dos_error::kNone) return error;
  attributes = info.attributes;
  return dos_error::kNone;
}

int GetFileTime(std::string_view dos_path, std::uint32_t& dos_time) {
  dos_time = 0;
  EntryInfo info;
  if (const int error = StatDosPath(dos_path, info); error != dos_error::kNone) return error;
  dos_time = info.dosTime;
  return dos_error::kNone;
}

int GetFileSize(std::string_view dos_path, std::uint64_t& size) {
  size = 0;
  EntryInfo info;
  if (const int error = StatDosPath(dos_path, info); error != dos_error::kNone) return error;
  if (info.directory) return dos_error::kAccessDenied;
  size = info.size;
  return dos_error::kNone;
}

int CopyFile(std::string_view dos_source, std::string_view dos_destination) {
  const DrivePath source = ResolveOnDrive(dos_source, PathUse::kExisting);
  if (source.error != dos_error::kNone) return source.error;

  // A destination that names a directory (or ends in a separator, or is empty)
  // receives the file under its own name.
  std::string destination(TrimTrailingBlanks(dos_destination));
  bool into_directory = destination.empty() || IsDosSeparator(destination.back()) ||
                        (destination.size() == 2 && destination[1] == ':');
  if (destination.empty()) destination = ".";
  if (!into_directory) {
    const DrivePath probe = ResolveOnDrive(destination, PathUse::kExisting);
    into_directory = probe.error == 0 && probe.backEnd->IsDirectory(probe.path);
  }
  HostPath target;
  if (into_directory) {
    // The copy keeps the source's own name (code page 437 cannot spell every host
    // name); an entry that is the same DOS name in another case is replaced.
    if (!IsDosSeparator(destination.back())) destination.push_back('\\');
    target = ResolveForWriting(destination, PathUse::kExisting);
    if (target.error != dos_error::kNone) return target.error;
    const std::string base(HostBaseName(source.path));
    std::string existing;
    struct stat st;
    if (lstat(JoinHostPath(target.path, base).c_str(), &st) != 0 &&
        ActiveDosDrives().Host()->FindEntry(target.path, HostNameToCp437(base), existing) ==
            dos_error::kNone) {
      target.path = JoinHostPath(target.path, existing);
    } else {
      target.path = JoinHostPath(target.path, base);
    }
  } else {
    target = ResolveForWriting(destination, PathUse::kCreate);
    if (target.error != dos_error::kNone) return target.error;
  }

  std::unique_ptr<FileReader> in;
  int error = source.backEnd->OpenRead(source.path, in);
  if (error != dos_error::kNone) return error;
  EntryInfo source_info;
  if (error = in->Info(source_info); error != dos_error::kNone) return error;
  if (!source_info.regular) return dos_error::kAccessDenied;  // a device never ends
  struct stat target_stat;
  if (stat(target.path.c_str(), &target_stat) == 0 &&
      in->IsHostFile(target_stat.st_dev, target_stat.st_ino)) {
    return dos_error::kAccessDenied;  // a file cannot be copied onto itself (and the create would
                                      // empty it)
  }
  int out = -1;
  error = OpenShared(target.path, OpenIntent::kCreate, out);
  if (error != dos_error::kNone) return error;
  struct stat out_stat;
  const bool regular_target = fstat(out, &out_stat) == 0 && S_ISREG(out_stat.st_mode);
  error = in->CopyTo(out, {});
  if (error == dos_error::kNone && regular_target) {
    // Best effort: a copy into a file owned by someone else may not set its time,
    // and the bytes matter more than the stamp.
    struct timespec times[2] = {source_info.lastAccess, source_info.lastWrite};
    futimens(out, times);
  }
  error = CloseKeepingError(out, error);
  in.reset();
  if (error != dos_error::kNone && regular_target) {
    // A partial copy must not pass for the file (the caller's rename then finds
    // nothing to deliver); what the target held before is gone with the create anyway.
    unlink(target.path.c_str());
  }
  return error;
}

}  // namespace tarno
