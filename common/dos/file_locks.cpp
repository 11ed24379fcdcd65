// SPDX-License-Identifier: MIT
#include "common/dos/file_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/dos/host_names.h"
#include "common/system/dos_error.h"

namespace tarno {

int LockWholeFile(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however far the file grows
  while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int err = errno;
    if (err == EINTR) continue;
    if (err == EAGAIN || err == EACCES) return dos_error::kAccessDenied;
    return dos_error::kNone;  // no such locks here (ENOLCK, EINVAL, EOPNOTSUPP): open unlocked
  }
  return dos_error::kNone;
}

int OpenShared(const std::string& host_path, OpenIntent intent, int& fd) {
  fd = -1;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // O_NONBLOCK: a FIFO must not hang the open
  switch (intent) {
    case OpenIntent::kRead: flags |= O_RDONLY; break;
    case OpenIntent::kUpdate: flags |= O_RDWR; break;
    case OpenIntent::kCreate: flags |= O_WRONLY | O_CREAT; break;  // emptied after the lock
  }
  int handle;
  do {
    handle = open(host_path.c_str(), flags, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    int err = errno;
    if (err == ENXIO) return dos_error::kAccessDenied;  // a FIFO without a reader
    return DosErrorAt(err, host_path, intent != OpenIntent::kRead);
  }
  struct stat st;
  if (fstat(handle, &st) != 0) {
    int err = errno;
    close(handle);
    return DosErrorFromErrno(err);
  }
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && !S_ISCHR(st.st_mode)) {
    close(handle);
    return dos_error::kAccessDenied;
  }
  int cleared = fcntl(handle, F_GETFL);
  if (cleared >= 0) fcntl(handle, F_SETFL, cleared & ~O_NONBLOCK);
  if (regular) {
    int locked = LockWholeFile(handle, intent != OpenIntent::kRead);
    if (locked != dos_error::kNone) {
      close(handle);
      return locked;
    }
    // Only now may a create empty the file: another program's locked file stays whole.
    if (intent == OpenIntent::kCreate && st.st_size != 0 && ftruncate(handle, 0) != 0) {
      int err = errno;
      close(handle);
      return DosErrorFromErrno(err, true);
    }
  }
  fd = handle;
  return dos_error::kNone;
}

}  // namespace tarno
