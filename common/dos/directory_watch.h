// SPDX-License-Identifier: MIT
#pragma once
// Notice of files that arrive in host directories, so a wait can end when a node drops
// a file instead of on its next timed poll. Only an accelerator: a directory on a
// network file system may change without notice, so callers keep their timed polls,
// and a watch that cannot be set up simply reports nothing.

#include <memory>
#include <string>
#include <vector>

namespace tarno {

class DirectoryWatch {
 public:
  virtual ~DirectoryWatch() = default;
  // Watches these host directories (replacing what was watched before) for files
  // that are renamed in or written and closed, of names that match one of the DOS
  // patterns `names` (every name when there are none): a directory of ten thousand other
  // files that change all the time wakes nobody. False when no directory could be
  // watched; the watch then reports nothing.
  virtual bool Watch(const std::vector<std::string>& host_directories,
                     const std::vector<std::string>& names) = 0;
  // True when a file arrived since the last call; takes the notices. Never waits.
  virtual bool TakeArrival() = 0;
  // A descriptor that becomes readable when a file arrives, to add to a poll; -1 when
  // nothing is watched.
  virtual int WaitDescriptor() const { return -1; }
  // True while at least one directory is watched.
  virtual bool Active() const = 0;
};

// The watch of this host (inotify on Linux).
std::unique_ptr<DirectoryWatch> MakeDirectoryWatch();

}  // namespace tarno
