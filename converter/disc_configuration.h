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
  std::uint64_t used = 0;        // listings used, one line each
  std::uint64_t areas = 0;       // the areas the batch run makes of them
  // The listings not used, each counted once, by why (named above END): another
  // listing was chosen for their directories, they name none of their directories'
  // files (or no file at all), or they cannot be read (`unreadable`).
  std::uint64_t passedOverForOthers = 0;
  std::uint64_t namingNoFile = 0;
  // Sections of the master indexes used whose directories get their areas from other
  // lines.
  std::uint64_t sectionsPassedOver = 0;
  std::uint64_t unreadableDirectories = 0;  // walked but not read, named above END
};

// Reads each listing of the walk below `root` (the walked DOS directory, ending with
// "\") and plans the configuration; `progress`, when given, runs once per listing, per
// directory looked at and every few thousand lines read (it may throw to end the plan).
DiscConfiguration PlanDiscConfiguration(const DiscWalkResult& walk, std::string_view root,
                                        const std::function<void()>& progress = {});
// The counts for the report line of the walk, which add up: "603 directories walked, 4
// listings found (...); 3 used, one line each, for 602 areas; 1 passed over (...)".
std::string DiscConfigurationCounts(const DiscConfiguration& configuration);
// The program's run for /S: asks for a CD-ROM path, walks it and writes TARNODIR.CFG
// (TARNODIR.NEW when that exists; it never replaces a file), and a starter
// TARNOHDR.DAT when there is none, so that "tarnodir /B /Q" runs next. Sets
// quitRequested.
void WalkDisc(Converter& converter);

}  // namespace tarno
