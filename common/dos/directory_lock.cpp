// SPDX-License-Identifier: MIT
#include "common/dos/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarno {
namespace {

// A name that a program of another user keeps taking between our removal and our
// create is given up on after this many turns.
constexpr int kAttempts = 100;

// True when fd is the lock file as it must be: an ordinary file of this user, one
// name only, that no other user can open.
bool OurLockFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
         (st.st_mode & 077) == 0;
}

// True when path still names the file open as fd.
bool StillNamed(const std::string& path, int fd) {
  struct stat named, open;
  return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

}  // namespace

DirectoryLock::Result DirectoryLock::Acquire(const std::string& host_directory,
                                             std::string_view lock_name) {
  const std::string dir = host_directory.empty() ? std::string(".") : host_directory;
  if (fd_ >= 0 && dir == directory_) return Result::kLocked;
  const std::string path = dir + (dir.back() == '/' ? "" : "/") + std::string(lock_name);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Close-on-exec: a command the holder starts must not keep the lock after it.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;  // made by someone else meanwhile: look again
    }
    if (fd < 0) {
      // A link or another user's file under the name: not ours, and the name is ours.
      if ((errno == ELOOP || errno == EACCES || errno == EISDIR || errno == ENXIO) &&
          (unlink(path.c_str()) == 0 || rmdir(path.c_str()) == 0))
        continue;
      return Result::kUnavailable;
    }
    if (!OurLockFile(fd)) {
      close(fd);
      if (unlink(path.c_str()) != 0 && errno != ENOENT) return Result::kUnavailable;
      continue;
    }
    int result;
    do {
      result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const bool held = errno == EWOULDBLOCK;
      close(fd);
      return held ? Result::kHeldElsewhere : Result::kUnavailable;
    }
    // Removed or replaced between the open and the lock: a lock on a file no one else
    // can find would keep no one out.
    if (!StillNamed(path, fd)) {
      close(fd);
      continue;
    }
    Release();
    fd_ = fd;
    directory_ = dir;
    return Result::kLocked;
  }
  return Result::kUnavailable;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
  directory_.clear();
}

}  // namespace tarno
