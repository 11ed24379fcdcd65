// SPDX-License-Identifier: MIT
// The line shapes of a master index and its section reader, on lines shaped like the
// CP/M disc's 00-INDEX.TXT.

#include "converter/master_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarno {
namespace {

// Each row goes through all three line tests, so a row for one shape also shows that the other two
// refuse it.
TEST(MasterIndexLines, RulesHeadingsAndPathLines) {
  struct Case {
    const char* line;
    bool rule;
    bool columnHeading;
    const char* path;  // null: not a "path:" line
  };
  // A rule may be broken by blanks, but one letter spoils it. A column heading matches in either
  // case and ends at its last word. A path line needs its colon right after "path" in column 1.
  // The blank after the colon is optional, and blanks around the path are cut while its case
  // stays, so "PATH:\JSAGE  " gives "\JSAGE".
  const Case cases[] = {
      {"--------------------------------------", true, false, nullptr},
      {"------------     ----    ----    -----", true, false, nullptr},
      {" ====  == ", true, false, nullptr},
      {"   ", false, false, nullptr},  // blanks alone are no rule
      {"--- Games ---", false, false, nullptr},
      {"Name             Size    Date    Description", false, true, nullptr},
      {"NAME SIZE DATE DESCRIPTION", false, true, nullptr},
      {"Name Size Date", false, false, nullptr},
      {"Name Size Date Description of it", false, false, nullptr},
      {"path: \\beehive\\basic", false, false, "\\beehive\\basic"},
      {"PATH:\\JSAGE  ", false, false, "\\JSAGE"},
      {"Path:  \\ ", false, false, "\\"},
      {" path: \\jsage\\znode3\\uploads", false, false, nullptr},  // not in column 1
      {"paths: \\x", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IsRuleLine(c.line), c.rule);
    EXPECT_EQ(IsColumnHeadingLine(c.line), c.columnHeading);
    const auto path = SectionPathOf(c.line);
    // Ends the test on a mismatch, because a path found where the row holds null would next be
    // compared with a null pointer.
    ASSERT_EQ(path.has_value(), c.path != nullptr);
    if (path) {
      EXPECT_EQ(*path, c.path);
    }
  }
}

// The section path is upper-cased, its slashes become backslashes, and the result ends in exactly
// one backslash however the two parts were written.
TEST(MasterIndexLines, SectionDirectoryIsThePathBelowTheCdRomPath) {
  EXPECT_EQ(SectionDirectory("D:\\", "\\beehive\\basic"), "D:\\BEEHIVE\\BASIC\\");
  EXPECT_EQ(SectionDirectory("D:\\CPM\\", "jsage/znode3\\"), "D:\\CPM\\JSAGE\\ZNODE3\\");
  EXPECT_EQ(SectionDirectory("D:", "\\beehive"), "D:\\BEEHIVE\\");
  // A lone backslash means the CD-ROM path itself and adds no second separator.
  EXPECT_EQ(SectionDirectory("D:\\", "\\"), "D:\\");
  // With no CD-ROM path the result is relative, so the leading backslash goes too.
  EXPECT_EQ(SectionDirectory("", "\\games"), "GAMES\\");
}

TEST(MasterIndexLines, SizeDateAndTheDescriptionAfterThem) {
  struct Case {
    const char* cleaned;
    bool entry;
    const char* description;  // from the text after the name
  };
  // Commas in the size, slashes in the date and a three-digit year such as 102 are accepted. A
  // date in the place of the size, a letter within the size, a fourth date part or a blank before
  // the first word makes the line no entry.
  const Case cases[] = {
      {"64X32I.BEE 128 10-31-87 RunM's at 900H", true, "RunM's at 900H"},
      {"README.TXT 123183 01-27-94", true, ""},  // nothing after the date: no description
      {"MYZ80102.ZIP 59392 07-23-102 2 Simeon Crans", true, "2 Simeon Crans"},
      {"3DROTATE.ARC 4,318 03/04/93 3D figures", true, "3D figures"},
      {"2ALL.ZIP 12/15/2010 06:34 PM", false, nullptr},
      {"CPMUG01.ARC STORED OFF-LINE Various", false, nullptr},
      {"Beehive collection", false, nullptr},
      {"GAME.ZIP 1234 1-5-95-3 Tool", false, nullptr},
      {"GAME.ZIP 12a4 01-05-95 Tool", false, nullptr},
      {" 1234 01-05-95 indented", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cleaned);
    EXPECT_EQ(HasSizeAndDate(c.cleaned), c.entry);
    // Refused rows hold a null description, which must not reach the comparison below.
    if (!c.entry) continue;
    const std::string_view line = c.cleaned;
    // The first blank ends the name: for README.TXT it is at 10, so the text from 11, "123183
    // 01-27-94", is passed on.
    EXPECT_EQ(IndexEntryDescription(line.substr(line.find(' ') + 1)), c.description);
  }
}

// What the reader makes of each line of a small index.
TEST(IndexSectionReader, SectionsHeadingsEntriesAndWhatIsPassedOver) {
  const std::vector<std::string> lines = {
      "CP/M CD-ROM master index",                      // banner: passed over
      "   a banner line led by blanks",                // before any entry: passed over
      "Beehive collection",                            // heading of the first section
      "path: \\beehive",                               //
      "--------------------------------------",        //
      "Name             Size    Date    Description",  //
      "------------     ----    ----    -----",        //
      "README.TXT     123183  01-27-94  ",             //
      "64X32I.BEE        128  10-31-87  RunM's at 900H",
      "                               | characters to BASD",
      "--------------------------------------",
      "Basic files",  // a heading, then a rule, then the path line
      "=====",
      "PATH: \\beehive\\basic",
      "path: \\empty",  // right after another: no heading
      "\t",
  };
  // Runs parallel to the lines above, index by index, so a line added there needs its result added
  // here.
  const IndexLine expected[] = {
      IndexLine::kPassedOver,   IndexLine::kPassedOver, IndexLine::kPassedOver,
      IndexLine::kSection,      IndexLine::kPassedOver, IndexLine::kPassedOver,
      IndexLine::kPassedOver,   IndexLine::kEntry,      IndexLine::kEntry,
      IndexLine::kContinuation, IndexLine::kPassedOver, IndexLine::kPassedOver,
      IndexLine::kPassedOver,   IndexLine::kSection,    IndexLine::kSection,
      IndexLine::kPassedOver,
  };
  IndexSectionReader reader;
  std::vector<std::pair<std::string, std::string>> sections;  // path, heading
  EXPECT_FALSE(reader.InSection());
  // Read moves the reader's state on, so each line is read once and in order.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(reader.Read(lines[i]), expected[i]);
    // Path and heading are copied at the section line itself, since the next section replaces
    // them.
    if (expected[i] == IndexLine::kSection) sections.emplace_back(reader.Path(), reader.Heading());
  }
  EXPECT_TRUE(reader.InSection());
  EXPECT_EQ(reader.Sections(), 3u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"\\beehive", "Beehive collection"}, {"\\beehive\\basic", "Basic files"}, {"\\empty", ""}};
  EXPECT_EQ(sections, want);
}

// A directory index names its subdirectories with "<DIR>" where a size stands: no
// entry, no heading, and the indented text after one is its own.
TEST(IndexSectionReader, SubdirectoryLinesAreNeitherEntriesNorHeadings) {
  EXPECT_TRUE(IsSubdirectoryLine("BASIC <DIR> Basic Beehive files"));
  EXPECT_TRUE(IsSubdirectoryLine("BBS <dir>"));
  EXPECT_FALSE(IsSubdirectoryLine(" BASIC <DIR> indented"));
  EXPECT_FALSE(IsSubdirectoryLine("NOTES.TXT describes the <DIR> lines"));
  IndexSectionReader reader;
  EXPECT_EQ(reader.Read("README.TXT 123183 01-27-94"), IndexLine::kEntry);
  EXPECT_EQ(reader.Read("BASIC <DIR> Basic Beehive files"), IndexLine::kSubdirectory);
  EXPECT_EQ(reader.Read("  | more about the basic files"), IndexLine::kPassedOver);
  EXPECT_EQ(reader.Read("path: \\basic"), IndexLine::kSection);
  EXPECT_EQ(reader.Heading(), "");
  EXPECT_EQ(reader.Read("GAME.ZIP 100 01-01-90"), IndexLine::kEntry);
  EXPECT_EQ(reader.Read("  | its own line again"), IndexLine::kContinuation);
}

TEST(IndexSectionReader, AnIndentedLineRightAfterAPathLineIsNoContinuation) {
  IndexSectionReader reader;
  // An entry is recognised before any path line has been seen.
  EXPECT_EQ(reader.Read("TOOL.COM 100 01-01-90 first"), IndexLine::kEntry);
  EXPECT_EQ(reader.Read("  more of it"), IndexLine::kContinuation);
  EXPECT_EQ(reader.Read("path: \\next"), IndexLine::kSection);
  // Indented like the continuation above, but the path line has ended the entry it could belong
  // to.
  EXPECT_EQ(reader.Read("  a note under the path line"), IndexLine::kPassedOver);
  // A heading is the text right above the section, never text above an entry.
  EXPECT_EQ(reader.Read("Text within the section"), IndexLine::kPassedOver);
  // This entry makes the difference: in the test above only a rule stood between text and path
  // line, and the heading survived.
  EXPECT_EQ(reader.Read("GAME.ZIP 100 01-01-90"), IndexLine::kEntry);
  EXPECT_EQ(reader.Read("path: \\after"), IndexLine::kSection);
  EXPECT_EQ(reader.Heading(), "");
}

}  // namespace
}  // namespace tarno
