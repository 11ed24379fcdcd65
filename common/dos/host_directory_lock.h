// SPDX-License-Identifier: MIT
#pragma once
// One holder of a host directory on the whole host, whatever user it runs as: the lock
// is a file of one fixed directory of the host (TARNO_LOCK_DIR, else /run/tarno, made
// at boot as root's, of the service's group, mode 3770: only that group and root make
// names there, and the sticky bit keeps each one's files its own), named by the
// directory's device and inode number, so every program that asks finds the same file
// whatever path it took to the directory, and no one who can merely write into the
// directory can remove or hold it. A lock directory that others may write into, or a
// name in it that is no lock file (an ordinary file of one link and mode 0644), is
// refused with a line that says so: never waited on, never followed.
//
// The file is readable by all; a lock is taken on it opened for reading (flock needs no
// write permission), so a holder of any user of the group can hold it, and a live
// holder is never displaced: the file is never replaced while held. The system drops
// the lock when its holder ends in any way, and the next one takes the file that is
// left over. A holder that ends cleanly removes the file while it still holds it: one
// that opened it meanwhile finds, once it has the lock, that the name is gone, and
// makes a new file. The holder also marks the file with a shared record lock, which
// names its process id to anyone who asks (F_GETLK, lslocks), with no write into the
// file. A record lock goes when its process closes any descriptor of the file: a
// holder keeps one object per directory and does not probe its own lock (it would lose
// only the mark, never the lock).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

// The host directory of the lock files: TARNO_LOCK_DIR when set and not empty, else
// /run/tarno.
std::string HostLockDirectory();
// Why the lock directory cannot keep a second holder out, naming it ("" when it can):
// it is missing or no directory, belongs to a user other than root and this one, may be
// written by every user, or by its group without the sticky bit.
std::string LockDirectoryProblem(const std::string& directory);
// The lock file's name for the directory of that device and inode, as
// `stat -c %D-%i` shows them: "<program>-<device, hex>-<inode>.lock".
std::string HostLockFileName(std::string_view program, std::uint64_t device, std::uint64_t inode);

class HostDirectoryLock {
 public:
  // program names the lock files ("tarnoreq").
  explicit HostDirectoryLock(std::string_view program) : program_(program) {}
  ~HostDirectoryLock() { Release(); }
  HostDirectoryLock(const HostDirectoryLock&) = delete;
  HostDirectoryLock& operator=(const HostDirectoryLock&) = delete;

  enum class Result {
    kLocked,         // held now, by this object
    kHeldElsewhere,  // another process holds it: HolderPid()
    kUnavailable,    // the directory or the lock file cannot be had: Problem()
  };
  // Takes the lock of the directory host_directory names now (links followed). One
  // already held for that same directory is kept; one held for another directory is
  // given up only when the new one is taken. Never waits.
  Result Acquire(const std::string& host_directory);
  // True while the lock held is the one of the directory host_directory names now:
  // false once that directory was removed (and perhaps made again), or another one
  // put in its place.
  bool HeldFor(const std::string& host_directory) const;
  void Release();
  bool Held() const { return fd_ >= 0; }

  // The lock file of the last Acquire (of the lock held, when it kept that).
  const std::string& LockPath() const { return lockPath_; }
  // After kHeldElsewhere: the holder's process id, 0 when it cannot be told (another
  // process-id namespace, or a holder that is only just taking it).
  pid_t HolderPid() const { return holderPid_; }
  // After kUnavailable: what failed, naming the path.
  const std::string& Problem() const { return problem_; }

 private:
  std::string program_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string heldPath_;  // the file of the lock held
  std::string lockPath_;  // the file of the last Acquire
  pid_t holderPid_ = 0;
  std::string problem_;
};

// Who holds the lock of a directory, asked without creating, changing or locking
// anything.
struct HostLockProbe {
  enum class State {
    kFree,     // no lock file, or one that no one holds
    kHeld,     // held by the process holderPid (0: one that cannot be told)
    kUnknown,  // the directory or the lock file cannot be looked at: problem
  };
  State state = State::kUnknown;
  pid_t holderPid = 0;
  std::string lockPath;
  std::string problem;
};
HostLockProbe ProbeHostDirectoryLock(std::string_view program, const std::string& host_directory);

}  // namespace tarno
