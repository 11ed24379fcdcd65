// SPDX-License-Identifier: MIT
// The 1994 CP/M CD-ROM, modelled from its listings in the shared data: a master index
// of 602 sections at the root and the FILES.BBS and FILES.PCB of two directories.
// "tarnodir /S" then "tarnodir /B /Q" must list every file that the listings name
// exactly once, in the area of its own directory, with the size and date of the disc,
// no entry for a file the disc does not hold, and each area titled by its section.

#include "support/cpm_disc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/listing_pass.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::CpmDisc;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The names the listings give for each directory, as DOS reads them (to a Ctrl-Z).
std::map<std::string, std::set<std::string>> NamedByTheListings(const CpmDisc& disc) {
  std::map<std::string, std::set<std::string>> named;
  for (const auto& [directory, model] : disc.directories)
    for (const auto& [name, file] : model.files)
      if (file.named) named[directory].insert(name);
  for (const test::PlacedListing& placed : test::kCpmPlacedListings) {
    const std::string path = test::kSharedListings + "/" + placed.shared;
    if (!std::filesystem::exists(path)) continue;
    for (const std::string& line : test::DosLines(path)) {
      if (line.empty() || line.front() == ' ') continue;
      std::string name = line.substr(0, line.find(' '));
      for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      named[placed.directory].insert(name);
    }
  }
  return named;
}

TEST(CpmDisc, TwoCommandsListEveryNamedFileOnceInItsOwnDirectorysArea) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  CpmDisc disc;
  std::filesystem::create_directories(dir / "cd");
  if (!test::BuildCpmDisc(test::kSharedListings, dir / "cd", disc))
    GTEST_SKIP() << "no CP/M master index in " << test::kSharedListings;

  const test::HeadlessOutcome walk = test::RunHeadless(dir, "/S", "D:\\\n");
  ASSERT_EQ(walk.code, 0) << walk.out << walk.err;
  const test::HeadlessOutcome batch = test::RunHeadless(dir, "/B /Q", "");
  ASSERT_EQ(batch.code, 0) << batch.out.substr(0, 4000) << batch.err;

  // Each area: its title in TARNODIR.FAR, its entries in its listing.
  std::map<std::string, std::map<std::string, int>> listed;  // directory: name: times
  std::uint64_t areas = 0;
  std::uint64_t not_on_disc = 0;
  for (const std::string& area_line : test::DosLines(dir / "TARNODIR.FAR")) {
    ++areas;
    const std::string output = area_line.substr(0, area_line.find(' '));
    const std::string title =
        area_line.size() > output.size() ? area_line.substr(output.size() + 1) : "";
    SCOPED_TRACE(area_line);
    std::set<std::string> directories;
    for (const std::string& line : test::DosLines(dir / output)) {
      if (!line.starts_with("D:\\")) continue;
      const std::string path = line.substr(0, line.find(' '));
      const std::size_t slash = path.rfind('\\');
      std::string directory = path.substr(3, slash > 3 ? slash - 3 : 0);
      const std::string name = path.substr(slash + 1);
      directories.insert(directory);
      ++listed[directory][name];
      const auto model = disc.directories.find(directory);
      const bool held = model != disc.directories.end() && model->second.files.count(name) != 0;
      if (!held) {
        ++not_on_disc;
        ADD_FAILURE() << "not on the disc: " << line;
        continue;
      }
      const test::ModelFile& file = model->second.files.at(name);
      const std::size_t at = path.size() - name.size() + 12;  // past the padded name
      EXPECT_EQ(Trimmed(line.substr(at + 2, 8)), std::to_string(file.size)) << line;
      EXPECT_EQ(line.substr(at + 11, 8), file.date) << line;
    }
    // One directory an area, titled as its section titles it.
    ASSERT_LE(directories.size(), 1u);
    if (directories.size() == 1) {
      EXPECT_EQ(title, disc.directories[*directories.begin()].heading);
    }
  }

  std::uint64_t once = 0, twice = 0, missing = 0;
  for (const auto& [directory, names] : NamedByTheListings(disc)) {
    for (const std::string& name : names) {
      if (disc.directories[directory].files.count(name) == 0) continue;  // not on the disc
      const int times = listed[directory][name];
      if (times == 1) ++once;
      if (times >= 2) ++twice;
      if (times == 0) ++missing;
      EXPECT_EQ(times, 1) << directory << "\\" << name;
    }
  }
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(twice, 0u);
  EXPECT_EQ(not_on_disc, 0u);
  EXPECT_EQ(areas, 602u);  // one area for each section of the index
  std::cout << "CP/M disc: " << once << " files listed once, " << twice << " more than once, "
            << missing << " missing, " << not_on_disc << " entry lines naming no file, " << areas
            << " areas\n";
}

}  // namespace
}  // namespace tarno
