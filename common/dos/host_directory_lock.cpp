// SPDX-License-Identifier: MIT
#include "common/dos/host_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

// Why a name that could not be opened as a lock file is none.
std::string NotOpened(const std::string& path, int error) {
  if (error == ELOOP) return path + ": a link, not a lock file (remove it)";
  if (error == EACCES) return path + ": not readable, not a lock file of this host (remove it)";
  if (error == ENOSPC || error == EDQUOT)
    return Explained(path, error) + " (the lock directory is full)";
  return Explained(path, error);
}

// Why the file open as fd is no lock file ("" when it is one): another kind of file, a
// file of more links (one that stands under another name as well), or one that not
// every holder can read.
std::string NotALockFile(const std::string& path, int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return Explained(path, errno);
  std::string why;
  if (S_ISDIR(st.st_mode)) {
    why = "a directory";
  } else if (S_ISFIFO(st.st_mode)) {
    why = "a FIFO";
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a file";
  } else if (st.st_nlink != 1) {
    why = "a file of " + std::to_string(st.st_nlink) + " links";
  } else if ((st.st_mode & 07777) != kLockFileMode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = std::string("of mode ") + mode + ", not 0644";
  }
  return why.empty() ? why : path + ": " + why + ", not a lock file (remove it)";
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
  return named != nullptr && *named != '\0' ? std::string(named) : std::string("/run/tarno");
}

std::string LockDirectoryProblem(const std::string& directory) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) return Explained(directory, errno);
  if (!S_ISDIR(st.st_mode)) return directory + ": not a directory";
  // Anyone who may make names there may put a file under a lock's name, or hold it;
  // without the sticky bit, remove a holder's file and let a second holder in.
  if ((st.st_mode & S_IWOTH) != 0)
    return directory + ": every user may write into it (it should be root's, of the " +
           "service's group, mode 3770)";
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return directory + ": it belongs to user " + std::to_string(st.st_uid) +
           ", who may change it (it should be root's)";
  if ((st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_ISVTX) == 0)
    return directory + ": its group may remove every lock in it (no sticky bit: mode 3770)";
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return directory + ": this user may not make a lock there (it is for root and the " +
           "service's group)";
  struct statvfs room;
  if (statvfs(directory.c_str(), &room) == 0 &&
      ((room.f_files != 0 && room.f_favail == 0) || (room.f_blocks != 0 && room.f_bavail == 0)))
    return Explained(directory, ENOSPC) + " (the lock directory is full)";
  return {};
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
  problem_ = LockDirectoryProblem(HostLockDirectory());
  if (!problem_.empty()) return Result::kUnavailable;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = OpenLockFile(path, true);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // made by another meanwhile: open that one
      problem_ = NotOpened(path, errno);
      return Result::kUnavailable;
    }
    problem_ = NotALockFile(path, fd);
    if (!problem_.empty()) {
      close(fd);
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
  // The file goes while it is still locked: a program that opened it meanwhile finds,
  // once it has the lock, that the name is gone, and makes a new one. A file of another
  // user that was taken over stays where the sticky bit keeps it (the next holder takes
  // it over in turn); root removes it.
  if (StillNamed(heldPath_, fd_)) unlink(heldPath_.c_str());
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
  probe.problem = LockDirectoryProblem(HostLockDirectory());
  if (!probe.problem.empty()) return probe;
  const int fd = OpenLockFile(probe.lockPath, false);
  if (fd < 0) {
    if (errno == ENOENT) {
      probe.state = HostLockProbe::State::kFree;
    } else {
      probe.problem = NotOpened(probe.lockPath, errno);
    }
    return probe;
  }
  probe.problem = NotALockFile(probe.lockPath, fd);
  if (probe.problem.empty()) {
    probe.state =
        Marked(fd, probe.holderPid) ? HostLockProbe::State::kHeld : HostLockProbe::State::kFree;
  }
  close(fd);
  return probe;
}

}  // namespace tarno
