// SPDX-License-Identifier: MIT
#pragma once
// The walk over a whole CD-ROM for the disc walk (/S): every directory below a path,
// and the listing files found in them.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/converter_state.h"

namespace tarno {

// A listing file found on the disc.
struct FoundListing {
  std::string listing;    // its DOS path
  std::string directory;  // its directory, ending with "\"
  std::string below;      // the directory's path below the walked root ("" at the root)
};

struct DiscWalkResult {
  std::vector<FoundListing> listings;  // in the order of the walk: sorted by directory
  std::uint64_t directories = 0;       // directories walked, the root included
  std::uint64_t passedOver = 0;        // names a configuration line cannot carry
  // Directories that could not be read (access denied, a bad disc), with the DOS error:
  // what they hold is in no area, and the configuration says so.
  std::vector<std::pair<std::string, int>> unreadable;
  // Names holding a control character, passed over: their DOS paths, each control
  // character shown as "?".
  std::vector<std::string> controlNames;
};

// True for the names CD-ROMs give their listings (any letter case).
bool IsListingFileName(std::string_view name);
// Walks `root` (a DOS directory path ending with "\"); each directory is visited once,
// also when a symbolic link leads back to it. 0, or the DOS error number when the root
// is no directory. `on_directory`, when given, runs once for each directory walked.
int WalkDiscTree(std::string_view root, DiscWalkResult& result,
                 const std::function<void()>& on_directory = {});
}  // namespace tarno
