// SPDX-License-Identifier: MIT
#include "common/testing/fake_directory_watch.h"

namespace tarno {

bool FakeDirectoryWatch::Watch(const std::vector<std::string>& host_directories,
                               const std::vector<std::string>& names) {
  ++watchCalls;
  watched = host_directories;
  watchedNames = names;
  // An empty directory list fails even when watchSucceeds is true, though the request is still
  // recorded.
  active_ = watchSucceeds && !host_directories.empty();
  return active_;
}

bool FakeDirectoryWatch::TakeArrival() {
  const bool arrived = pending_;
  // Several arrivals before one take count as one.
  pending_ = false;
  return arrived;
}

}  // namespace tarno
