#include "common/dos/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/dos_time.h"
#include "common/dos/file_locks.h"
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

// Copies the bytes of in to out from the start: copy_file_range where the kernel
// can, read/write where it cannot. Gives 0 or the DOS error number.
int CopyBytes(int in, int out) {
  bool fast = true;
  for (;;) {
    if (fast) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return dos_error::kNone;
      int err = errno;
      if (err == EINTR) continue;
      if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
          err == ETXTBSY || err == EPERM) {
        fast = false;  // the offsets stay where the last good copy left them
        continue;
      }
      return err == EIO ? dos_error::kDiskRead : DosErrorFromErrno(err, true);
    }
    static constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk);
    for (;;) {
      ssize_t got = read(in, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno, false);
      }
      if (got == 0) return dos_error::kNone;
      for (ssize_t done = 0; done < got;) {
        ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put < 0) {
          if (errno == EINTR) continue;
          return DosErrorFromErrno(errno, true);
        }
        done += put;
      }
    }
  }
}

}  // namespace

int DeleteFile(std::string_view dos_path) {
  HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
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
  HostPath from = ResolveDosPath(old_path, PathUse::kExisting);
  if (from.error != dos_error::kNone) return from.error;
  HostPath to = ResolveDosPath(new_path, PathUse::kCreate);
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

int GetFileAttributes(std::string_view dos_path, std::uint8_t& attributes) {
  attributes = 0;
  HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  struct stat st;
  if (stat(host.path.c_str(), &st) != 0) return DosErrorAt(errno, host.path);
  std::uint8_t bits = 0;
  if (S_ISDIR(st.st_mode)) {
    bits |= dos_attribute::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    bits |= dos_attribute::kArchive;
  } else {
    bits |= dos_attribute::kSystem;  // devices, FIFOs and sockets are nothing DOS could list
  }
  if ((st.st_mode & 0222) == 0) bits |= dos_attribute::kReadOnly;
  std::string_view base = HostBaseName(host.path);
  if (base.size() > 1 && base[0] == '.' && base != "..") bits |= dos_attribute::kHidden;
  attributes = bits;
  return dos_error::kNone;
}

int GetFileTime(std::string_view dos_path, std::uint32_t& dos_time) {
  dos_time = 0;
  HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  struct stat st;
  if (stat(host.path.c_str(), &st) != 0) return DosErrorAt(errno, host.path);
  dos_time = PackDosTime(st.st_mtime);
  return dos_error::kNone;
}

int GetFileSize(std::string_view dos_path, std::uint64_t& size) {
  size = 0;
  HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  struct stat st;
  if (stat(host.path.c_str(), &st) != 0) return DosErrorAt(errno, host.path);
  if (S_ISDIR(st.st_mode)) return dos_error::kAccessDenied;
  size = static_cast<std::uint64_t>(st.st_size);
  return dos_error::kNone;
}

int CopyFile(std::string_view dos_source, std::string_view dos_destination) {
  HostPath source = ResolveDosPath(dos_source, PathUse::kExisting);
  if (source.error != dos_error::kNone) return source.error;

  // A destination that names a directory (or ends in a separator, or is empty)
  // receives the file under its own name.
  std::string destination(TrimTrailingBlanks(dos_destination));
  bool into_directory = destination.empty() || IsDosSeparator(destination.back()) ||
                        (destination.size() == 2 && destination[1] == ':');
  if (destination.empty()) destination = ".";
  if (!into_directory) {
    HostPath probe = ResolveDosPath(destination, PathUse::kExisting);
    struct stat st;
    into_directory = probe.error == 0 && stat(probe.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  HostPath target;
  if (into_directory) {
    // The copy keeps the source's host name (code page 437 cannot spell every one);
    // an entry that is the same DOS name in another case is replaced.
    if (!IsDosSeparator(destination.back())) destination.push_back('\\');
    target = ResolveDosPath(destination, PathUse::kExisting);
    if (target.error != dos_error::kNone) return target.error;
    const std::string base(HostBaseName(source.path));
    std::string existing;
    struct stat st;
    if (lstat(JoinHostPath(target.path, base).c_str(), &st) != 0 &&
        FindHostEntry(target.path, HostNameToCp437(base), existing) == dos_error::kNone) {
      target.path = JoinHostPath(target.path, existing);
    } else {
      target.path = JoinHostPath(target.path, base);
    }
  } else {
    target = ResolveDosPath(destination, PathUse::kCreate);
    if (target.error != dos_error::kNone) return target.error;
  }

  int in = -1;
  int error = OpenShared(source.path, OpenIntent::kRead, in);
  if (error != dos_error::kNone) return error;
  struct stat source_stat;
  if (fstat(in, &source_stat) != 0) {
    error = DosErrorFromErrno(errno);
    close(in);
    return error;
  }
  if (!S_ISREG(source_stat.st_mode)) {
    close(in);
    return dos_error::kAccessDenied;  // a device never ends: there is no file to copy
  }
  struct stat target_stat;
  if (stat(target.path.c_str(), &target_stat) == 0 && target_stat.st_dev == source_stat.st_dev &&
      target_stat.st_ino == source_stat.st_ino) {
    close(in);
    return dos_error::kAccessDenied;  // a file cannot be copied onto itself (and the create would
                                      // empty it)
  }
  int out = -1;
  error = OpenShared(target.path, OpenIntent::kCreate, out);
  if (error != dos_error::kNone) {
    close(in);
    return error;
  }
  struct stat out_stat;
  const bool regular_target = fstat(out, &out_stat) == 0 && S_ISREG(out_stat.st_mode);
  error = CopyBytes(in, out);
  if (error == dos_error::kNone && regular_target) {
    // Best effort: a copy into a file owned by someone else may not set its time,
    // and the bytes matter more than the stamp.
    struct timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
    futimens(out, times);
  }
  error = CloseKeepingError(out, error);
  close(in);
  if (error != dos_error::kNone && regular_target) {
    // A partial copy must not pass for the file (the caller's rename then finds
    // nothing to deliver); what the target held before is gone with the create anyway.
    unlink(target.path.c_str());
  }
  return error;
}

}  // namespace tarno
