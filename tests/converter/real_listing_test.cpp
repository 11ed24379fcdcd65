// SPDX-License-Identifier: MIT
// Real CD-ROM and BBS listings from the shared data, converted start to end; the
// output is checked for what must hold of every listing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/listing_pass.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::kSharedListings;
const std::string kCpmPath = "D:\\CPM\\";
const std::string kContinuation = ";" + std::string(32, ' ');

struct Converted {
  std::vector<std::string> lines;  // without their CR LF
  bool allEndCrLf = true;
  std::int64_t pausedMilliseconds = 0;
};

Converted ConvertFile(const std::string& source, const std::string& dir, bool quick) {
  const std::string output = dir + "/OUT.LST";
  Converted result;
  test::ListingPass pass;
  pass.state.cdRomPath = kCpmPath;
  pass.state.options.quick = quick;
  EXPECT_TRUE(pass.Convert(source, output, true)) << source;
  result.pausedMilliseconds = pass.clock.PausedMilliseconds();
  std::ifstream in(output, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos || lf == start || text[lf - 1] != '\r') result.allEndCrLf = false;
    if (lf == std::string::npos) break;
    result.lines.push_back(text.substr(start, lf - 1 - start));
    start = lf + 1;
  }
  return result;
}

class RealListing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kSharedListings))
      GTEST_SKIP() << "needs the shared listings in " << kSharedListings;
  }
  test::ScratchDirectory scratch_;
  const std::string& dir_ = scratch_.Path();
};

// Every listing of the shared data, each checked line by line.
TEST_F(RealListing, EveryListingConvertsWithSoundLines) {
  int checked = 0;
  for (const auto& file : std::filesystem::directory_iterator(kSharedListings)) {
    if (file.path().extension() == ".md") continue;
    const std::string name = file.path().filename().string();
    const Converted out = ConvertFile(file.path().string(), dir_, false);
    ++checked;
    EXPECT_TRUE(out.allEndCrLf) << name;
    ASSERT_GE(out.lines.size(), 8u) << name;

    std::size_t entries = 0;
    for (std::size_t i = 8; i < out.lines.size(); ++i) {
      const std::string& line = out.lines[i];
      const std::string where = std::string(name)
                                    .append(" output line ")
                                    .append(std::to_string(i + 1))
                                    .append(": '")
                                    .append(line)
                                    .append("'");
      for (unsigned char c : line) {
        ASSERT_TRUE(c >= 32 && c <= 126 && c != '|') << where;
      }
      if (line.rfind(kCpmPath, 0) == 0) {
        ++entries;
        // Path, name, size, date, name, then at most 45 characters of description.
        EXPECT_LE(line.size(), kCpmPath.size() + 44 + 1 + 45) << where;
        EXPECT_EQ(line.substr(kCpmPath.size() + 12, 2), "  ") << where;
      } else if (line.rfind(kContinuation, 0) == 0) {
        const std::size_t segment = line.size() - kContinuation.size();
        EXPECT_GT(segment, 0u) << where;
        if (segment > 45) {
          // Only the whole rest that closes a description runs longer: it comes right
          // after a segment of the same description and right before the next entry.
          const bool next_is_entry =
              i + 1 == out.lines.size() || out.lines[i + 1].rfind(kCpmPath, 0) == 0;
          EXPECT_TRUE(next_is_entry) << where;
          EXPECT_EQ(out.lines[i - 1].rfind(kContinuation, 0), 0u) << where;
        }
      } else {
        // Text held before the first entry stands alone, after a space.
        EXPECT_EQ(entries, 0u) << where;
        EXPECT_EQ(line.rfind(' ', 0), 0u) << where;
      }
    }
    EXPECT_GT(entries, 0u) << name;
    EXPECT_EQ(out.pausedMilliseconds, static_cast<std::int64_t>(entries) * 10) << name;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(RealListing, QuickAndPacedGiveTheSameFile) {
  const std::string source = kSharedListings + "/wc-cpm-1994_jsage-znode3-uploads_FILES.PCB";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "needs the shared listing " << source;
  const Converted paced = ConvertFile(source, dir_, false);
  const Converted quick = ConvertFile(source, dir_, true);
  EXPECT_EQ(quick.lines, paced.lines);
  EXPECT_EQ(quick.pausedMilliseconds, 0);
  // This listing's long descriptions do continue on comment lines.
  EXPECT_GT(std::count_if(paced.lines.begin(), paced.lines.end(),
                          [](const std::string& l) { return l.rfind(kContinuation, 0) == 0; }),
            100);
}

}  // namespace
}  // namespace tarno
