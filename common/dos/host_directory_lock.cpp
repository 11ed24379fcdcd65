// SPDX-License-Identifier: MIT
#include "common/dos/host_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tarno {
namespace {

// Turns given to a lock file that is removed or made between our steps, by holders
// that come and go, before the lock counts as not to be had.
constexpr int kLockAttempts = 100;
// A holder marks the file with its record lock just after it took the lock: asked in
// between, it is asked again this many times, a millisecond apart.
constexpr int kHolderAsks = 20;
// Readable by every user, whose programs must be able to open it to ask for the lock.
constexpr mode_t kLockFileMode = 0644;

std::string Explained(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The file named path opened for reading, without following a link and without
// waiting on a FIFO; made (readable by all) when there is none. -1 with errno when it
// cannot be had, errno EEXIST when someone made it between the two steps.
int OpenLockFile(const std::string& path, bool create) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT || !create) return fd;
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
  if (fd >= 0 && fchmod(fd, kLockFileMode) != 0) {  // whatever the umask took away
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}

// True when path still names the file open as fd: a lock on a file that was removed
// meanwhile keeps no one out, since the next program makes and locks a new one.
bool StillNamed(const std::string& path, int fd) {
  struct stat named, open;
  return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

int FlockNow(int fd, int operation) {
  int result;
  do {
    result = flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The holder's mark: a shared record lock on the first byte, which a read-only file
// takes and which F_GETLK reports with the holder's process id.
struct flock FirstByte(short type) {
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = 0;
  region.l_len = 1;
  return region;
}

// True when fd's file carries a holder's record lock; pid is then its process id (0
// for a process this one cannot see).
bool Marked(int fd, pid_t& pid) {
  struct flock region = FirstByte(F_WRLCK);
  if (fcntl(fd, F_GETLK, &region) != 0 || region.l_type == F_UNLCK) return false;
  pid = region.l_pid;
  return true;
}

pid_t AskHolder(int fd) {
  pid_t pid = 0;
  for (int ask = 0; ask < kHolderAsks && !Marked(fd, pid); ++ask) {
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  return pid;
}

std::string LockPathOf(std::string_view program, const struct stat& dir) {
  std::string path = HostLockDirectory();
  if (path.back() != '/') path += '/';
  return path + HostLockFileName(program, dir.st_dev, dir.st_ino);
}

}  // namespace

std::string HostLockDirectory() {
  const char* named = std::getenv("TARNO_LOCK_DIR");
  return named != nullptr && *named != '\0' ? std::string(named) : std::string("/run/lock");
}

std::string HostLockFileName(std::string_view program, std::uint64_t device, std::uint64_t inode) {
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, "-%" PRIx64 "-%" PRIu64 ".lock", device, inode);
  return std::string(program) + numbers;
}

HostDirectoryLock::Result HostDirectoryLock::Acquire(const std::string& host_directory) {
  holderPid_ = 0;
  problem_.clear();
  const std::string dir = host_directory.empty() ? std::string(".") : host_directory;
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) {
    problem_ = Explained(dir, errno);
    return Result::kUnavailable;
  }
  if (!S_ISDIR(dir_st.st_mode)) {
    problem_ = dir + ": not a directory";
    return Result::kUnavailable;
  }
  if (fd_ >= 0 && dir_st.st_dev == device_ && dir_st.st_ino == inode_) return Result::kLocked;
  const std::string path = LockPathOf(program_, dir_st);
  lockPath_ = path;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = OpenLockFile(path, true);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // made by another meanwhile: open that one
      problem_ = Explained(errno == ELOOP ? path + " (a link)" : path, errno);
      return Result::kUnavailable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      problem_ = path + ": not a file";
      return Result::kUnavailable;
    }
    if (FlockNow(fd, LOCK_EX) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) holderPid_ = AskHolder(fd);
      close(fd);
      if (error == EWOULDBLOCK) return Result::kHeldElsewhere;
      problem_ = Explained(path, error);
      return Result::kUnavailable;
    }
    if (!StillNamed(path, fd)) {
      close(fd);
      continue;
    }
    struct flock mark = FirstByte(F_RDLCK);
    fcntl(fd, F_SETLK, &mark);  // without it only the process id is not told
    Release();
    fd_ = fd;
    device_ = dir_st.st_dev;
    inode_ = dir_st.st_ino;
    heldPath_ = path;
    return Result::kLocked;
  }
  problem_ = path + ": made and removed again on every attempt";
  return Result::kUnavailable;
}

bool HostDirectoryLock::HeldFor(const std::string& host_directory) const {
  struct stat st;
  return fd_ >= 0 && stat(host_directory.empty() ? "." : host_directory.c_str(), &st) == 0 &&
         st.st_dev == device_ && st.st_ino == inode_;
}

void HostDirectoryLock::Release() {
  if (fd_ < 0) return;
  // Our own file goes, while it is still locked: a program that opened it meanwhile
  // finds, once it has the lock, that the name is gone, and makes a new one. Another
  // user's file is theirs to keep.
  struct stat st;
  if (fstat(fd_, &st) == 0 && st.st_uid == geteuid() && StillNamed(heldPath_, fd_))
    unlink(heldPath_.c_str());
  close(fd_);  // closing the only descriptor drops both locks
  fd_ = -1;
  device_ = 0;
  inode_ = 0;
  heldPath_.clear();
}

HostLockProbe ProbeHostDirectoryLock(std::string_view program, const std::string& host_directory) {
  HostLockProbe probe;
  const std::string dir = host_directory.empty() ? std::string(".") : host_directory;
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) {
    probe.problem = Explained(dir, errno);
    return probe;
  }
  probe.lockPath = LockPathOf(program, dir_st);
  const int fd = OpenLockFile(probe.lockPath, false);
  if (fd < 0) {
    if (errno == ENOENT) {
      probe.state = HostLockProbe::State::kFree;
    } else {
      probe.problem = Explained(probe.lockPath, errno);
    }
    return probe;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    probe.problem = probe.lockPath + ": not a file";
  } else {
    probe.state =
        Marked(fd, probe.holderPid) ? HostLockProbe::State::kHeld : HostLockProbe::State::kFree;
  }
  close(fd);
  return probe;
}

}  // namespace tarno
