// SPDX-License-Identifier: MIT
// The 1994 CP/M CD-ROM, modelled from its listings in the shared data: a master index
// of 602 sections at the root and the FILES.BBS and FILES.PCB of two directories.
// "tarnodir /S" then "tarnodir /B /Q" must list every file that the listings name
// exactly once, in the area of its own directory, with the size and date of the disc,
// no entry for a file the disc does not hold, and each area titled by its section.

#include "support/cpm_disc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/text/code_page_437.h"
#include "support/converter_run.h"
#include "support/disc_images.h"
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

// The names the listings give for each directory, as DOS reads them (to a Ctrl-Z), that
// are files of the directory: the master index's, and the first word of each line in
// column 1 of the directory's own listings ("<DIR>" lines name no file).
std::map<std::string, std::set<std::string>> NamedByTheListings(const CpmDisc& disc,
                                                                const std::string& root) {
  std::map<std::string, std::set<std::string>> named;
  for (const auto& [directory, model] : disc.directories) {
    for (const auto& [name, file] : model.files)
      if (file.named) named[directory].insert(name);
    for (const char* listing : {"FILES.BBS", "FILES.PCB", "00-INDEX.TXT", "00_INDEX.TXT"}) {
      if (directory.empty()) continue;  // the master index: its sections' names are above
      std::string path = root;
      path += '/';
      path += directory;
      path += '/';
      path += listing;
      for (char& c : path)
        if (c == '\\') c = '/';
      if (!std::filesystem::exists(path)) continue;
      for (const std::string& line : test::DosLines(path)) {
        if (line.empty() || line.front() == ' ' || line.find("<DIR>") != std::string::npos)
          continue;
        std::string name = line.substr(0, line.find(' '));
        for (char& c : name)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (model.files.count(name) != 0) named[directory].insert(name);
      }
    }
  }
  return named;
}

// What the areas of a disc hold, against its model.
struct AreaFigures {
  std::uint64_t areas = 0, titled = 0;
  std::uint64_t once = 0, twice = 0, missing = 0, notOnDisc = 0;
  std::string Text() const {
    return std::to_string(once) + " files listed once, " + std::to_string(twice) +
           " more than once, " + std::to_string(missing) + " missing, " +
           std::to_string(notOnDisc) + " entry lines naming no file, " + std::to_string(areas) +
           " areas, " + std::to_string(titled) + " titled";
  }
};

AreaFigures FiguresOf(const test::DiscOutcome& outcome, const CpmDisc& disc,
                      const std::map<std::string, std::set<std::string>>& named) {
  AreaFigures figures;
  std::map<std::string, std::map<std::string, int>> listed;  // directory: name: times
  std::istringstream area_list(outcome.Area("TARNODIR.FAR"));
  for (std::string area_line; std::getline(area_list, area_line);) {
    if (!area_line.empty() && area_line.back() == '\r') area_line.pop_back();
    ++figures.areas;
    const std::string output = area_line.substr(0, area_line.find(' '));
    const std::string title =
        area_line.size() > output.size() ? area_line.substr(output.size() + 1) : "";
    std::set<std::string> directories;
    std::istringstream area(outcome.Area(output));
    for (std::string line; std::getline(area, line);) {
      if (!line.starts_with("D:\\")) continue;
      const std::string path = line.substr(0, line.find(' '));
      const std::size_t slash = path.rfind('\\');
      const std::string directory = path.substr(3, slash > 3 ? slash - 3 : 0);
      const std::string name = path.substr(slash + 1);
      directories.insert(directory);
      ++listed[directory][name];
      const auto model = disc.directories.find(directory);
      if (model == disc.directories.end() || model->second.files.count(name) == 0)
        ++figures.notOnDisc;
    }
    // Titled: by a heading of the disc, not by the directory's path alone.
    const std::string directory = directories.size() == 1 ? *directories.begin() : "";
    if (!title.empty() && !EqualsIgnoringAsciiCase(title, directory)) ++figures.titled;
  }
  for (const auto& [directory, names] : named) {
    for (const std::string& name : names) {
      const auto found = listed.find(directory);
      const int times =
          found == listed.end() || found->second.count(name) == 0 ? 0 : found->second.at(name);
      if (times == 1) ++figures.once;
      if (times >= 2) ++figures.twice;
      if (times == 0) ++figures.missing;
    }
  }
  return figures;
}

TEST(CpmDisc, TwoCommandsListEveryNamedFileOnceInItsOwnDirectorysArea) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir(test::DiscScratchBase());
  CpmDisc disc;
  std::filesystem::create_directories(dir / "cd");
  if (!test::BuildCpmDisc(test::kSharedListings, dir / "cd", disc))
    GTEST_SKIP() << "needs the CP/M master index in " << test::kSharedListings;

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
  for (const auto& [directory, names] : NamedByTheListings(disc, dir / "cd")) {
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

// The CP/M disc as a tree and as the images the usual Linux tools make of it: the test's
// model (the master index and two directories' listings) and the whole disc of the
// shared data's model (every directory's 00-INDEX.TXT and FILES.BBS too). Each image
// gives the same listings and area list as the tree, byte for byte, whichever names it
// records; every file the listings name is listed once. Files are cut to 2 KiB, so that
// an image is made in a second.
TEST(CpmDisc, EachImageOfTheDiscGivesTheAreasOfItsTree) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  constexpr std::uint64_t kMostBytes = 2048;
  struct Model {
    const char* name;
    std::function<bool(const std::string&, CpmDisc&)> build;
  };
  const std::string whole = std::string(TARNO_SHARED_DATA) + "/" + test::kWholeCpmDiscData;
  const Model models[] = {
      {"CP/M disc model",
       [](const std::string& root, CpmDisc& disc) {
         return test::BuildCpmDisc(test::kSharedListings, root, disc) &&
                test::CapFileSizes(root, kMostBytes, disc);
       }},
      {"whole CP/M disc model",
       [&](const std::string& root, CpmDisc& disc) {
         return test::BuildWholeCpmDisc(whole, root, disc, kMostBytes);
       }},
  };
  bool any = false;
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    test::ScratchDirectory dir(test::DiscScratchBase());
    CpmDisc disc;
    if (!model.build(dir / "cd", disc)) continue;
    any = true;
    const test::DiscOutcome tree = test::WalkAndConvertDisc(dir / "cd");
    ASSERT_EQ(tree.batch.code, 0) << tree.batch.out.substr(0, 4000) << tree.batch.err;
    const auto named = NamedByTheListings(disc, dir / "cd");
    const AreaFigures figures = FiguresOf(tree, disc, named);
    EXPECT_EQ(figures.twice, 0u);
    EXPECT_EQ(figures.missing, 0u);
    EXPECT_EQ(figures.notOnDisc, 0u);
    std::cout << model.name << " as a tree: " << figures.Text() << "\n";
    for (const test::ImageKind& kind : test::kImageKinds) {
      SCOPED_TRACE(kind.options);
      const std::string image = dir / "disc.iso";
      std::filesystem::remove(image);
      ASSERT_TRUE(test::MakeIsoImage(dir / "cd", image, kind.options));
      const test::DiscOutcome on_image = test::WalkAndConvertDisc(image);
      ASSERT_EQ(on_image.batch.code, 0) << on_image.batch.err;
      EXPECT_EQ(on_image.areas.size(), tree.areas.size());
      for (const auto& [name, bytes] : tree.areas) EXPECT_EQ(on_image.Area(name), bytes) << name;
      const std::string reports = test::JoinedReports(on_image.batch.out);
      const std::size_t total = reports.rfind("Total: ");
      std::cout << model.name << " as an image (xorriso -as mkisofs " << kind.options
                << "): " << FiguresOf(on_image, disc, named).Text() << "; "
                << reports.substr(total, reports.find('\n', total) - total) << "\n";
    }
  }
  if (!any) GTEST_SKIP() << "needs the CP/M listings in " << TARNO_SHARED_DATA;
}

}  // namespace
}  // namespace tarno
