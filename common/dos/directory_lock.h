// SPDX-License-Identifier: MIT
#pragma once
// A lock on a host directory that only programs asking for it see, and that the system
// drops when its holder ends in any way (a server killed with SIGKILL does not keep the
// next one out).
//
// The lock is held on a file of this user in the directory, readable by this user
// alone, never on the directory itself: anyone who can list a directory can open it
// and take a lock on it, so a lock there would let any such program pass for the
// holder and keep the server from starting. Another user cannot open the lock file,
// so only a program of this user can hold it; a file under that name that is not such
// a file (a link, a directory, another user's file) is removed and made again.

#include <string>
#include <string_view>

namespace tarno {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  enum class Result {
    kLocked,         // held now, by this object
    kHeldElsewhere,  // another process holds it
    kUnavailable,    // the lock file cannot be made or locked here (missing, read-only)
  };
  // Takes the lock of host_directory through its file lock_name, giving up one held
  // before. Never waits.
  Result Acquire(const std::string& host_directory, std::string_view lock_name);
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Directory() const { return directory_; }

 private:
  int fd_ = -1;
  std::string directory_;
};

}  // namespace tarno
