// SPDX-License-Identifier: MIT
#pragma once
// A lock on a host directory that only programs asking for it see: no file is made in
// the directory, and the system drops the lock when its holder ends in any way (a
// server killed with SIGKILL does not keep the next one out).

#include <string>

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
    kUnavailable,    // the directory cannot be opened or locked here (missing, no locks)
  };
  // Takes the lock of host_directory, giving up one held before. Never waits.
  Result Acquire(const std::string& host_directory);
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Directory() const { return directory_; }

 private:
  int fd_ = -1;
  std::string directory_;
};

}  // namespace tarno
