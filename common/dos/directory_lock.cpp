// SPDX-License-Identifier: MIT
#include "common/dos/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tarno {

DirectoryLock::Result DirectoryLock::Acquire(const std::string& host_directory) {
  const std::string dir = host_directory.empty() ? std::string(".") : host_directory;
  // Close-on-exec: a command the holder starts must not keep the lock after it.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::kUnavailable;
  if (fd_ >= 0 && dir == directory_) {
    close(fd);
    return Result::kLocked;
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
  Release();
  fd_ = fd;
  directory_ = dir;
  return Result::kLocked;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
  directory_.clear();
}

}  // namespace tarno
