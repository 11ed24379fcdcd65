// SPDX-License-Identifier: MIT
#pragma once
// The batch configuration that the disc walk (/S) writes: every listing found is read
// and its layout decided from its own lines; where several listings cover one
// directory (a master index at the root, the directory's own FILES.BBS and index), one
// of them is used, and the others are named with the reason in comment lines above
// END. Each listing line carries the switches its layout needs, so that a batch run
// without switches converts the disc into one area per directory.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/disc_walk.h"

namespace tarno {

struct DiscConfiguration {
  std::vector<std::string> lines;  // the configuration, line by line
  std::uint64_t directories = 0;   // walked
  std::uint64_t filesBbs = 0;      // listings found, by layout
  std::uint64_t plain = 0;
  std::uint64_t masterIndexes = 0;
  std::uint64_t unreadable = 0;  // listings that could not be opened
  std::uint64_t used = 0;        // listing lines written
  std::uint64_t notUsed = 0;     // listings and index sections named above END
  std::uint64_t areas = 0;       // the areas the batch run makes of it
};

// Reads each listing of the walk below `root` (the walked DOS directory, ending with
// "\") and plans the configuration; `progress`, when given, runs once per listing, per
// directory looked at and every few thousand lines read (it may throw to end the plan).
DiscConfiguration PlanDiscConfiguration(const DiscWalkResult& walk, std::string_view root,
                                        const std::function<void()>& progress = {});
// The counts for the report line of the walk: "603 directories, 4 listings (...)".
std::string DiscConfigurationCounts(const DiscConfiguration& configuration);
// The program's run for /S: asks for a CD-ROM path, walks it and writes TARNODIR.CFG
// (TARNODIR.NEW when that exists; it never replaces a file), and a starter
// TARNOHDR.DAT when there is none, so that "tarnodir /B /Q" runs next. Sets
// quitRequested.
void WalkDisc(Converter& converter);

}  // namespace tarno
