// SPDX-License-Identifier: MIT
#pragma once
// The drive back-end for host directories, with one name index per directory for the
// look-ups that ignore case.
//
// An index is kept while it is known to be true. Each one carries an inotify watch
// whose events (create, delete, move in or out) are applied to it name by name, so the
// files this layer and any other local program create are found at the next look-up
// without reading the directory again. The directory's identity (device, inode, change
// and modification times to the nanosecond, size) is checked at every use as well: a
// change that raised no event (a network file system) reads the directory again. Where
// no watch could be set, an index counts only while its directory's last change lies
// more than two seconds before the read that built it, because a coarse time stamp
// can hide a second change made within the same tick.

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dos/drive_back_end.h"
#include "common/dos/name_index.h"

namespace tarno {

// A reader of the host file open for reading in fd (which it owns and closes), for a
// file opened otherwise than by its path (in a directory held open).
std::unique_ptr<FileReader> HostFileReaderOf(int fd, std::string host_path);

// How far a search on a drive may reach: an entry that is a link whose target lies
// outside `realRoot` (the drive's root, its links resolved) is left out, its host path
// noted in `outside`.
struct LinkReach {
  std::string realRoot;
  std::vector<std::string>* outside = nullptr;
};

class HostBackEnd final : public DriveBackEnd {
 public:
  // Without watches (or where inotify is not to be had) every index lives by the
  // identity rule alone.
  explicit HostBackEnd(bool watch_directories = true);
  ~HostBackEnd() override;
  HostBackEnd(const HostBackEnd&) = delete;
  HostBackEnd& operator=(const HostBackEnd&) = delete;

  std::string Join(const std::string& directory, std::string_view name) const override;
  // In a host directory ("" for the current one): beside the back-end's answers, 5
  // when the directory may not be searched and 4 when no descriptor is left to read it.
  int FindEntry(const std::string& directory, std::string_view name,
                std::string& entry_name) override;
  bool IsDirectory(const std::string& path) override;
  int Stat(const std::string& path, EntryInfo& info) override;
  int Search(const std::string& directory, std::string_view pattern, std::uint8_t attribute_mask,
             std::vector<DirectoryEntry>& entries) override;
  int OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) override;
  int Survey(const std::string& directory, std::uint8_t attribute_mask,
             std::vector<SurveyedEntry>& entries) override;
  int HostFile(const std::string& path, std::string& host_path) const override;
  bool ReadOnly() const override { return false; }
  // Search and Survey within a drive's reach (null: wherever links lead).
  int Search(const std::string& directory, std::string_view pattern, std::uint8_t attribute_mask,
             std::vector<DirectoryEntry>& entries, const LinkReach* reach);
  int Survey(const std::string& directory, std::uint8_t attribute_mask,
             std::vector<SurveyedEntry>& entries, const LinkReach* reach);

  // Every entry of `directory` equal to `name` ignoring case, best first (the exact
  // spelling, exact code page 437 matches, then the others); results as FindEntry (2
  // when there is none). A program look-up on PATH takes the first executable one.
  int MatchEntries(const std::string& directory, std::string_view name,
                   std::vector<std::string>& matches);

  // How many times a directory was read whole into an index (for tests and benchmarks).
  std::uint64_t DirectoryReads() const { return directoryReads_; }

 private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    off_t size = 0;
  };
  struct CachedDirectory {
    Identity identity;
    struct timespec readAt {};
    NameIndex names;
    int watch = -1;
    bool stale = true;
    bool changedByEvents = false;
    std::uint64_t lastUse = 0;
  };
  using Key = std::pair<dev_t, ino_t>;

  // The valid index of host directory `directory`, read again when needed; null with
  // the DOS error number when the directory cannot be read.
  const NameIndex* IndexFor(const std::string& directory, int& error);
  // The index of the directory open as dir_fd, keyed, read and watched from it alone.
  const NameIndex* IndexOf(int dir_fd, int& error);
  int ReadDirectory(int dir_fd, CachedDirectory& cached);
  void ApplyEvents();
  void Evict();

  int inotify_ = -1;
  std::map<Key, CachedDirectory> directories_;
  std::unordered_map<int, Key> watches_;
  std::uint64_t uses_ = 0;
  std::uint64_t directoryReads_ = 0;
};

}  // namespace tarno
