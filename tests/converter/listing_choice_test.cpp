// SPDX-License-Identifier: MIT
// Which layout a listing is in, decided from its own lines, and which of the listings
// that cover one directory is used.

#include "converter/listing_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "converter/listing_layout.h"

namespace tarno {
namespace {

// Feeds literal listing lines and hand-made counts to the layout and choice code and compares the
// answers with fixed ones. A LayoutTally takes the lines one by one through Note and is asked to
// Decide after the last, and each LayoutOf call starts a fresh tally so that no case colours the
// next. ChooseListing then ranks ListingCover values, and CoverReason puts into words why one of
// two lost. CoverTally is where such a cover comes from: names are noted first, then counted
// against a directory.
ListingLayout LayoutOf(const std::vector<std::string>& lines) {
  LayoutTally tally;
  for (const std::string& line : lines) tally.Note(line);
  return tally.Decide();
}

TEST(ListingLayout, DecidedFromTheListingsOwnLines) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    ListingLayout layout;
  };
  // Single lines do not settle the layout, the balance does: the bare word "Games" is outweighed
  // by ten lines with size and date and the listing stays plain, while three bare names against
  // two sized lines give FILES.BBS. The path line in the first case is led by a blank, those of
  // the master index start in column 1.
  const Case cases[] = {
      {"FILES.BBS with a space-led banner and a path line",
       {" CP/M CDROM, Sep. 1994.", " -----", " Sage ZNODE-3 Uploads", " path: \\jsage\\znode3",
        "BDSCPAT.LBR  There is a bug in BDS C 1.6", "C128-XGR.LBR C128-XGR.LBR contains",
        "NOTES.TXT"},
       ListingLayout::kFilesBbs},
      {"FILES.PCB: name, size, date, continuation lines",
       {"BDSCPAT.LBR      5248  06-07-93  There is a bug in BDS C 1.6",
        "                               | that causes the system to crash",
        "C128-XGR.LBR     4096  06-07-93  C128-XGR.LBR contains"},
       ListingLayout::kPlain},
      {"master index: sections that start at path lines",
       {"Beehive collection", "path: \\beehive", "------", "Name   Size   Date   Description",
        "README.TXT     123183  01-27-94  ", "Basic files", "path: \\beehive\\basic",
        "3-DIM.MWB        1536  04-11-89  "},
       ListingLayout::kMasterIndex},
      {"sizes in the description, but many names alone: no file may be lost",
       {"3DROTATE.ARC 4,318 03/04/93 | 3D figures", "64HDPRO.ARC  50,304 03/04/93 | Another",
        "DD232", "HR2RLE       ", "JJAMBER"},
       ListingLayout::kFilesBbs},
      {"a plain listing with a one-word heading",
       {"Games", "A.ZIP 1 01-01-90 a", "B.ZIP 2 01-01-90 b", "C.ZIP 3 01-01-90 c",
        "D.ZIP 4 01-01-90 d", "E.ZIP 5 01-01-90 e", "F.ZIP 6 01-01-90 f", "G.ZIP 7 01-01-90 g",
        "H.ZIP 8 01-01-90 h", "I.ZIP 9 01-01-90 i", "J.ZIP 10 01-01-90 j"},
       ListingLayout::kPlain},
      {"dates in column 2, as a modern FILES.BBS has them",
       {"2all.zip  12/15/2010 06:34 PM  11258 Bytes", "       A batch utility"},
       ListingLayout::kFilesBbs},
      {"nothing to read", {"", "\x1A"}, ListingLayout::kFilesBbs},
      {"a directory index of a file and its subdirectories: the layout of its file line",
       {"README.TXT     123183  01-27-94  ", "BASIC           <DIR>            Basic Beehive files",
        "BBS             <dir>            BBS files for Beehive", "COMMS           <DIR>",
        "GAMES           <DIR>            Beehive Games"},
       ListingLayout::kPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LayoutOf(c.lines), c.layout);
  }
  EXPECT_EQ(LayoutName(ListingLayout::kMasterIndex), "master index");
}

TEST(ListingChoice, MostNamesThenMoreDescriptionsThenTheDirectorysOwn) {
  struct Case {
    const char* what;
    std::vector<ListingCover> covers;  // {names, descriptions, own}
    // Index into covers; nullopt when no listing names a file, even if one is the directory's own.
    std::optional<std::size_t> chosen;
  };
  // Each count matters only when the one before it ties: 215 names win over 170 although just 10
  // are described, and 200 descriptions beat 199 although the other listing is the directory's
  // own.
  const Case cases[] = {
      {"most names", {{215, 10, false}, {170, 170, true}}, 0},
      {"as many names, more descriptions", {{215, 199, true}, {215, 200, false}}, 1},
      {"a tie goes to the directory's own", {{215, 199, false}, {215, 199, true}}, 1},
      {"a full tie goes to the first found", {{5, 5, true}, {5, 5, true}}, 0},
      {"none names a file", {{0, 0, true}, {0, 0, false}}, std::nullopt},
      {"one alone", {{1, 0, false}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseListing(c.covers), c.chosen);
  }
}

TEST(ListingChoice, ReasonsNameWhatDecided) {
  // The first cover is the listing passed over, the second the one used. The names differ here,
  // 170 against 215, so descriptions go unmentioned.
  EXPECT_EQ(CoverReason({170, 170, true}, {215, 199, false}),
            "it names 170 files of the directory, the one used 215");
  EXPECT_EQ(CoverReason({215, 180, true}, {215, 199, false}),
            "it names as many files, 180 of them described, the one used 199");
  EXPECT_EQ(CoverReason({215, 199, false}, {215, 199, true}),
            "it names as many files with as many descriptions, and the one used is the "
            "directory's own");
  EXPECT_EQ(CoverReason({0, 0, true}, {3, 0, false}), "it names none of the directory's files");
}

TEST(CoverTally, EachNameOnceDescribedWhenAnyLineDescribesIt) {
  CoverTally tally;
  tally.Note("game.zip", false);
  tally.Note("GAME.ZIP", true);  // the same file, described the second time
  tally.Note("TOOL.COM", false);
  tally.Note("GONE.ARC", true);  // not in the directory
  // Four notes make three names, since letter case does not count; GONE.ARC is still among them
  // because no directory has been asked yet.
  EXPECT_EQ(tally.Size(), 3u);
  const std::set<std::string> files = {"GAME.ZIP", "TOOL.COM"};
  const ListingCover cover =
      tally.Count([&](std::string_view name) { return files.count(std::string(name)) != 0; }, true);
  EXPECT_EQ(cover.names, 2u);
  // Only GAME.ZIP counts, through its second line: TOOL.COM has no description, and that of
  // GONE.ARC drops out with its name.
  EXPECT_EQ(cover.descriptions, 1u);
  EXPECT_TRUE(cover.own);
}

}  // namespace
}  // namespace tarno
