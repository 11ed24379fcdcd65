// SPDX-License-Identifier: MIT
#pragma once
// A directory watch for tests: records what it was asked to watch, and reports the
// arrivals a test announces with Arrive().

#include <string>
#include <vector>

#include "common/dos/directory_watch.h"

namespace tarno {

class FakeDirectoryWatch : public DirectoryWatch {
 public:
  bool Watch(const std::vector<std::string>& host_directories,
             const std::vector<std::string>& names) override;
  bool TakeArrival() override;
  bool Active() const override { return active_; }

  void Arrive() { pending_ = true; }
  // When false, every Watch fails, as on a host without the service.
  bool watchSucceeds = true;
  std::vector<std::string> watched;
  std::vector<std::string> watchedNames;
  int watchCalls = 0;

 private:
  bool active_ = false;
  bool pending_ = false;
};

}  // namespace tarno
