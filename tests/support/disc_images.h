// SPDX-License-Identifier: MIT
#pragma once
// A whole disc through the two commands a sysop runs ("tarnodir /S", then "tarnodir /B
// /Q"), on its tree and on the images the usual Linux tools make of it, for tests that
// compare what each gives.

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/converter_run.h"
#include "support/iso_image.h"
#include "support/scratch_directory.h"

namespace tarno::test {

// The ways an image is made from a tree: `xorriso -as mkisofs` with these options. Its
// ISO 9660 names hold "_" for the "-" of a name, except with -relaxed-filenames;
// xorriso records Rock Ridge names unless told not to, -J adds the Joliet tree.
struct ImageKind {
  const char* options;
  bool isoNamesDiffer;  // "3-DIM.MWB" is "3_DIM.MWB" among the ISO 9660 names
};
inline constexpr ImageKind kImageKinds[] = {
    {"-relaxed-filenames", false},
    {"", true},
    {"-J -R", true},
};

// Where a whole disc and its images are made: a memory file system where there is one
// (thousands of small files and their images are made and read there in a moment).
inline std::string DiscScratchBase() {
  std::error_code error;
  return std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
             ? "/dev/shm"
             : "/tmp";
}

struct DiscOutcome {
  HeadlessOutcome walk;
  HeadlessOutcome batch;
  std::map<std::string, std::string> areas;  // DIR?.LST and TARNODIR.FAR: their bytes
  std::string configuration;                 // TARNODIR.CFG
  std::string Area(const std::string& name) const {
    const auto found = areas.find(name);
    return found == areas.end() ? std::string() : found->second;
  }
};

// The two commands in a work directory of their own, drive D: mapped to `drive`; the
// batch run with `batch` (/B /Q as the sysop runs it, /B for every listing's report).
inline DiscOutcome WalkAndConvertDisc(const std::string& drive,
                                      const std::string& batch = "/B /Q") {
  ScratchDirectory work(DiscScratchBase());
  DiscOutcome outcome;
  outcome.walk = RunHeadlessOnDrive(work, drive, "/S", "D:\\\n");
  outcome.batch = RunHeadlessOnDrive(work, drive, batch);
  outcome.configuration = work.Read("TARNODIR.CFG");
  for (const auto& entry : std::filesystem::directory_iterator(work.Path())) {
    const std::string name = entry.path().filename().string();
    if (name == "TARNODIR.FAR" || (name.starts_with("DIR") && name.ends_with(".LST")))
      outcome.areas[name] = work.Read(name);
  }
  return outcome;
}

// The report lines of standard output joined again where they were fitted to 80 columns.
inline std::string JoinedReports(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

}  // namespace tarno::test
