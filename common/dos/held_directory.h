// SPDX-License-Identifier: MIT
#pragma once
// A directory held open by its descriptor, for a program that acts on the entries of a
// directory that others write into (the request directory of a server). Every step on
// an entry acts in this directory, whatever its path names by then, and names the entry
// by its host name, which is never read again as a DOS path: a "\" in a host name is
// part of the name, not a separator, so such a name is never taken for an entry of
// this directory at all.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/drive_back_end.h"
#include "common/dos/file_kind.h"

namespace tarno {

class HeldDirectory {
 public:
  HeldDirectory() = default;
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // Opens the host directory that a DOS path names (links on the way followed, as by
  // any open): 0, or the DOS error (3 when it names no directory).
  int Open(std::string_view dos_directory);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The directory's own identity (device and inode).
  FileIdentity Identity() const;

  struct Entry {
    std::string name;                    // the host name in its code page 437 form
    std::string hostName;                // the host name unchanged
    FileKind kind = FileKind::kMissing;  // of the entry itself; a link is not followed
    bool link = false;                   // a symbolic link (`kind` then kMissing)
    bool dangling = false;               // a link that leads nowhere
    FileIdentity identity;               // of the entry itself
    std::uint64_t links = 0;             // its hard links (names of the same file)
    // Its last status change (ctime), which no writer can set back.
    struct timespec changed {};
  };
  // The entries whose names match the DOS wildcard pattern (as a directory search
  // matches them), sorted by name in byte order; a name holding "\" or "/" is left
  // out. 0, or the DOS error of a directory that cannot be read.
  int List(std::string_view pattern, std::vector<Entry>& entries) const;
  // What the entry of that host name is now (kMissing when it is gone).
  Entry Look(const std::string& host_name) const;
  // Opens an ordinary file of the directory for reading, with the shared lock of a
  // DOS read: 0, 2 when it is gone, 5 when it is locked by a writer or is no ordinary
  // file (a link, a directory, a FIFO or a device is never opened).
  int OpenRead(const std::string& host_name, std::unique_ptr<FileReader>& reader) const;
  // Deletes the entry itself (a link, never what it leads to): 0 or the DOS error.
  int Delete(const std::string& host_name) const;

 private:
  int fd_ = -1;
  std::string hostPath_;  // for messages
};

// "a link", "a dangling link", "a directory", "a FIFO", ... for messages about an entry.
std::string DescribeEntry(const HeldDirectory::Entry& entry);

}  // namespace tarno
