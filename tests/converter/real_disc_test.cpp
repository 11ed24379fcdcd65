// SPDX-License-Identifier: MIT
// The real listings of the shared data against a CD-ROM tree that holds exactly the
// files each one names: with the right layout switch and /X every named file gets its
// entry, with the size and date of the tree, and no heading, banner or total line does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "support/cpm_disc.h"
#include "support/file_dates.h"
#include "support/listing_pass.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::kSharedListings;
const std::string kDiscPath = "D:\\";

// Each listing, the lines that are its entries (the name is the first group), and
// whether it is in the FILES.BBS layout.
struct ListingOnDisc {
  const char* file;
  const char* entry;
  bool filesBbs;
};
const ListingOnDisc kListingsOnDisc[] = {
    {"wc-cpm-1994_00-INDEX.TXT", R"(^(\S+) +[\d,]+ +\d\d-\d\d-\d\d)", false},
    {"wc-cpm-1994_jsage-znode3-uploads_FILES.PCB", R"(^(\S+) +[\d,]+ +\d\d-\d\d-\d\d)", false},
    {"wc-cpm-1994_jsage-znode3-uploads_FILES.BBS", R"(^(\S+))", true},
    {"wc-cpm-1994_enterprs-c64-gfx_FILES.BBS", R"(^(\S+))", true},
    {"beehive-bbs-1994_master-list.TXT", R"(^(\S+) +(\d+ +\d\d-\d\d-\d\d|STORED OFF-LINE))", false},
    {"computer-country-bbs-1993_COPMCTRY.LST", R"(^(\S+) +\d+ +\d\d-\d\d-\d\d)", false},
    {"enterprise-bbs-1993_c64-scan_00-INFO.TXT", R"(^(\S+) +[\d,]+ +\d\d/\d\d/\d\d)", false},
    {"bfds-fidonet-archive-2026_FILES.BBS", R"(^(\S+) +\d\d/\d\d/\d{4})", false},
    {"superhackerdocs-ru_FILES.BBS", R"(^(\S+))", true},
};
// The big index is cut to its first lines: enough sections to hold every kind of line.
constexpr std::size_t kMostLines = 3000;

struct TreeFile {
  std::string size;  // as the entry line shows it
  std::string date;
};

TEST(RealDisc, EveryNamedFileGetsOneEntryAndNothingElseDoes) {
  if (!std::filesystem::is_directory(kSharedListings))
    GTEST_SKIP() << "needs the shared listings in " << kSharedListings;
  for (const ListingOnDisc& real : kListingsOnDisc) {
    SCOPED_TRACE(real.file);
    const std::string path = kSharedListings + "/" + real.file;
    if (!std::filesystem::exists(path)) continue;
    test::ScratchDirectory dir;
    test::DriveMapping drive('D', dir / "cd");

    // The source as DOS reads it (to its Ctrl-Z), cut to its first lines.
    std::vector<std::string> lines = test::DosLines(path);
    if (lines.size() > kMostLines) lines.resize(kMostLines);
    std::string source;
    for (const std::string& line : lines) source += line + "\r\n";
    dir.Write("SOURCE.TXT", source);

    // The tree: one file per name, each with its own size and date.
    const std::regex entry(real.entry);
    std::map<std::string, TreeFile> tree;  // by upper-cased name
    std::map<std::string, int> named;      // how often each name is listed
    for (const std::string& line : lines) {
      std::smatch match;
      if (!std::regex_search(line, match, entry)) continue;
      const std::string name = match[1];
      const std::string upper = UpperCased(name);
      ++named[upper];
      if (tree.count(upper) != 0) continue;
      const int i = static_cast<int>(tree.size());
      const std::string file = dir / ("cd/" + name);
      dir.Write("cd/" + name, "");
      ASSERT_EQ(truncate(file.c_str(), 100 + i), 0);
      const int year = 1981 + i % 19, month = 1 + i % 12, day = 1 + i % 28;
      ASSERT_TRUE(test::SetLocalDate(file, year, month, day));
      char date[16];
      std::snprintf(date, sizeof date, "%02d-%02d-%02d", month, day, year % 100);
      tree[upper] = TreeFile{std::to_string(100 + i), date};
    }
    ASSERT_FALSE(tree.empty());

    test::ListingPass pass;
    ConverterState& state = pass.state;
    state.cdRomPath = kDiscPath;
    state.options.quick = true;
    state.options.lookUpOnCdRom = true;
    state.options.filesBbsLayout = real.filesBbs;
    state.options.leaveOutMissing = true;
    ASSERT_TRUE(pass.Convert(dir / "SOURCE.TXT", dir / "OUT.LST"));

    std::map<std::string, int> written;
    for (const std::string& line : test::DosLines(dir / "OUT.LST")) {
      if (!line.starts_with(kDiscPath)) continue;
      const std::string name = std::string(TrimBlanks(line.substr(kDiscPath.size(), 12)));
      ++written[name];
      const auto file = tree.find(name);
      ASSERT_NE(file, tree.end()) << line;
      EXPECT_EQ(std::string(TrimBlanks(line.substr(kDiscPath.size() + 14, 8))), file->second.size)
          << line;
      EXPECT_EQ(line.substr(kDiscPath.size() + 23, 8), file->second.date) << line;
    }
    EXPECT_EQ(written, named);
    std::uint64_t listed = 0;
    for (const auto& [name, count] : named) listed += static_cast<std::uint64_t>(count);
    EXPECT_EQ(state.reports.total.entries, listed);
  }
}

}  // namespace
}  // namespace tarno
