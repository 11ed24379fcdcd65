// SPDX-License-Identifier: MIT
#pragma once
// The entries of a directory held open whose names match a DOS pattern, kept from one
// listing to the next by the directory's change notices (inotify), so that a listing
// of a directory of fifty thousand other files looks again only at the names that
// changed (and at the files of more than one name, whose count of names changes
// without a notice of theirs). The directory is read whole at the first listing, when
// notices may have been lost (the queue ran over, the watch went), when it is another
// directory than before, once a minute all the same, and at every listing where no
// notice is to be had (a file system that others change over the network).

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/dos/held_directory.h"

namespace tarno {

class WatchedListing {
 public:
  explicit WatchedListing(std::string pattern) : pattern_(std::move(pattern)) {}
  ~WatchedListing();
  WatchedListing(const WatchedListing&) = delete;
  WatchedListing& operator=(const WatchedListing&) = delete;

  // The entries of `directory` that match the pattern, as HeldDirectory::List gives
  // them (sorted by name); 0, or the DOS error of a directory that cannot be read.
  int List(const HeldDirectory& directory, std::vector<HeldDirectory::Entry>& entries);
  // How many times the directory was read whole (for tests and benchmarks).
  std::uint64_t WholeReads() const { return wholeReads_; }

 private:
  void Forget();
  // Starts watching the directory: false where no notice is to be had.
  bool StartWatching(const HeldDirectory& directory);
  // The names that the notices since the last listing name; false when notices were
  // lost, or the directory went.
  bool TakeNotices();

  std::string pattern_;
  int inotify_ = -1;
  FileIdentity directory_;
  std::map<std::string, HeldDirectory::Entry> entries_;  // by host name
  std::set<std::string> changed_;
  bool whole_ = false;  // entries_ hold every match as of the last listing
  struct timespec readAt_ {};
  std::uint64_t wholeReads_ = 0;
};

}  // namespace tarno
