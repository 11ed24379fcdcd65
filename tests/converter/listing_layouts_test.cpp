// SPDX-License-Identifier: MIT
// The FILES.BBS layout (/F), entries checked against the CD-ROM (/X) and the report
// line of each listing, through whole batch runs on small CD-ROM trees.

#include <gtest/gtest.h>

#include <string>

#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/listing_report.h"
#include "support/converter_fixture.h"
#include "support/file_dates.h"

namespace tarno {
namespace {

const std::string kLayoutHeader = "H1\r\nH2\r\nH3\r\nH4\r\nH5\r\nH6\r\nH7\r\nH8\r\n";

class ListingLayouts : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    ConverterProgramTest::SetUp();
    dir.Write("TARNOHDR.DAT", kLayoutHeader);
    // The CD-ROM: two files with known sizes and dates.
    dir.Write("CD/GAME.ZIP", "12345");
    dir.Write("CD/tool.com", std::string(1234, 't'));
    ASSERT_TRUE(test::SetLocalDate(dir / "CD/GAME.ZIP", 1994, 3, 4));
    ASSERT_TRUE(test::SetLocalDate(dir / "CD/tool.com", 1993, 12, 31));
  }
  // A batch run over one listing LIST.TXT with the CD-ROM path CD\; the output.
  // Without /Q: every listing's report line.
  std::string Convert(const std::string& listing, const std::vector<std::string>& switches) {
    dir.Write("LIST.TXT", listing);
    dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nLIST.TXT CD\r\n");
    std::vector<std::string> parameters = {"/B"};
    parameters.insert(parameters.end(), switches.begin(), switches.end());
    EXPECT_EQ(Run(parameters), 0);
    return dir.Read("DIR1.LST");
  }
  const std::vector<std::string>& Reports() { return state().reports.lines; }
};

// A FILES.BBS as CD-ROMs carry it: banner lines led by a space, names padded to a
// column, long descriptions on one line, names alone.
const std::string kFilesBbs =
    " CP/M CDROM, Sep. 1994\r\n"
    " path: \\games\r\n"
    "GAME.ZIP     A game for two players on one keyboard, with sound and the full "
    "source\r\n"
    "TOOL.COM\r\n"
    "GONE.ARC     Not on the disc\r\n";

// What kFilesBbs becomes under /F up to the entry the disc does not hold.
const std::string kFilesBbsBanner =
    ";" + std::string(32, ' ') + "CP/M CDROM, Sep. 1994 path: \\games\r\n";
const std::string kFilesBbsFound =
    kLayoutHeader +
    "CD\\GAME.ZIP             5 03-04-94 GAME.ZIP     A game for two players on one "
    "keyboard, with\r\n;" +
    std::string(32, ' ') +
    "sound and the full source\r\n"
    "CD\\TOOL.COM          1234 12-31-93 TOOL.COM    \r\n";

TEST_F(ListingLayouts, FilesBbsLayoutTakesSizeAndDateFromTheDisc) {
  // The banner before the first entry stays as continuation text.
  EXPECT_EQ(Convert(kFilesBbs, {"/F"}),
            kLayoutHeader + kFilesBbsBanner + kFilesBbsFound.substr(kLayoutHeader.size()) +
                "CD\\GONE.ARC      00000000 00-00-00 GONE.ARC     Not on the disc\r\n");
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[0],
            "DIR1.LST: 3 entries, 2 continuation lines, 0 lines passed over, 1 not found on\n"
            "  the CD-ROM (written with 00000000 00-00-00), 0 names more than once");
}

TEST_F(ListingLayouts, LeftOutEntriesTakeTheirContinuationLinesAlong) {
  // The banner before the first entry goes too.
  EXPECT_EQ(Convert(kFilesBbs, {"/F", "/X"}), kFilesBbsFound);
}

TEST_F(ListingLayouts, PlainLayoutCheckedKeepsItsOwnSizesAndDates) {
  // The plain layout: headings and path lines go, the listing's own size and date stay.
  const std::string index =
      "Games collection\r\n"
      "path: \\games\r\n"
      "\r\n"
      "GAME.ZIP   12,345 01-02-93 Kept with its listed size\r\n"
      "                               | and its own line\r\n"
      "GONE.ARC      999 01-02-93 Not here\r\n"
      "                               | dropped with it\r\n"
      "------------     ----    ----    -----\r\n";
  EXPECT_EQ(Convert(index, {"/X"}),
            kLayoutHeader +
                "CD\\GAME.ZIP         12345 01-02-93 GAME.ZIP     Kept with its listed size and "
                "its own line\r\n");
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_EQ(Reports()[0],
            "DIR1.LST: 1 entry, 1 continuation line, 1 line passed over, 4 not found on the\n"
            "  CD-ROM (left out, with 1 continuation line), 0 names more than once; most\n"
            "  entries are not in the CD-ROM path CD\\ by their names in any letter case, such\n"
            "  as GAMES");
  EXPECT_EQ(Reports()[1],
            "Total: 1 listing, 1 entry, 1 continuation line, 1 line passed over, 4 not found\n"
            "  on the CD-ROM (left out, with 1 continuation line), 0 names more than once");
}

// A directory index that names subdirectories too ("<DIR>" where the size stands):
// the layouts the switches read take those lines for no entries, and the plain run
// writes them as it always did.
TEST_F(ListingLayouts, SubdirectoryLinesAreNoEntriesUnderTheSwitchedLayouts) {
  const std::string index =
      "GAME.ZIP       12345  03-04-94  A game\r\n"
      "BASIC           <DIR>            Basic Beehive files\r\n"
      "                               | more about them\r\n"
      "GAMES           <dir>\r\n"
      "TOOL.COM        1234  12-31-93  A tool\r\n";
  const std::string files = kLayoutHeader +
                            "CD\\GAME.ZIP         12345 03-04-94 GAME.ZIP     A game\r\n"
                            "CD\\TOOL.COM          1234 12-31-93 TOOL.COM     A tool\r\n";
  EXPECT_EQ(Convert(index, {"/X"}), files);
  EXPECT_EQ(Reports()[0],
            "DIR1.LST: 2 entries, 0 continuation lines, 1 line passed over, 2 subdirectory\n"
            "  lines, 0 not found on the CD-ROM (left out, with 0 continuation lines), 0\n"
            "  names more than once");
  // With /F the FILES.BBS layout takes the rest of a line for its description.
  const std::string as_files_bbs = Convert(index, {"/F"});
  EXPECT_EQ(as_files_bbs.find("BASIC"), std::string::npos) << as_files_bbs;
  EXPECT_EQ(as_files_bbs.find("GAMES"), std::string::npos) << as_files_bbs;
  // The plain conversion: an entry line as DOS made of it, byte for byte.
  EXPECT_EQ(Convert(index, {}),
            kLayoutHeader +
                "CD\\GAME.ZIP         12345 03-04-94 GAME.ZIP     A game\r\n"
                "CD\\BASIC            <DIR> Basic Be BASIC        Beehive files more about them\r\n"
                "CD\\GAMES                  <dir> GAMES        <dir>\r\n"
                "CD\\TOOL.COM          1234 12-31-93 TOOL.COM     A tool\r\n");
}

TEST_F(ListingLayouts, PlainRunOfAFilesBbsSuggestsTheLayout) {
  const std::string output = Convert(kFilesBbs, {});
  // The plain run is as it always was: the first description words fill size and date.
  EXPECT_NE(output.find("CD\\GAME.ZIP             A game for GAME.ZIP     for two"),
            std::string::npos)
      << output;
  EXPECT_EQ(Reports()[0],
            "DIR1.LST: 2 entries, 2 continuation lines, 1 line passed over (1 looks like an\n"
            "  entry), not checked on the CD-ROM, 0 names more than once; most entries have\n"
            "  no size after the name: this looks like the FILES.BBS layout, try /F");
}

TEST_F(ListingLayouts, TextAfterACtrlZIsNotReadAndTheReportSaysWhere) {
  // The report of the listing (before the total), its lines joined.
  auto report = [&] {
    std::string line = Reports().at(Reports().size() - 2);
    for (std::size_t at; (at = line.find("\n  ")) != std::string::npos;) line.replace(at, 3, " ");
    return line;
  };
  // Two listings run together, as on a real disc: DOS text ends at the Ctrl-Z.
  const std::string output = Convert(
      "GAME.ZIP     First\r\nTOOL.COM     Second\x1A"
      "GONE.ARC     After\r\n",
      {"/F"});
  EXPECT_EQ(output.find("GONE.ARC"), std::string::npos) << output;
  EXPECT_NE(output.find("TOOL.COM     Second"), std::string::npos) << output;
  EXPECT_TRUE(report().ends_with(
      "; reading stopped at the Ctrl-Z in line 2, the text after it is not read"))
      << report();
  // Only padding after it: nothing to say.
  Convert("GAME.ZIP     First\r\n\x1A\x1A\x1A", {"/F"});
  EXPECT_EQ(report().find("Ctrl-Z"), std::string::npos) << report();
}

TEST(ListingReport, CountsNamesMoreThanOnceOncePerName) {
  ListingReports reports;
  StartListingReport(reports);
  for (const char* name : {"A.ZIP", "B.ZIP", "A.ZIP", "A.ZIP", "C", "B.ZIP"})
    NoteWrittenEntry(reports, name);
  // The names are counted by the time the listing's line is made.
  FinishListingReport(reports, "X.LST", ReportMode{}, "");
  EXPECT_EQ(reports.current.entries, 6u);
  EXPECT_EQ(reports.current.repeatedNames, 2u);
  // The next listing counts afresh.
  StartListingReport(reports);
  NoteWrittenEntry(reports, "A.ZIP");
  FinishListingReport(reports, "Y.LST", ReportMode{}, "");
  EXPECT_EQ(reports.current.repeatedNames, 0u);
  EXPECT_EQ(reports.total.repeatedNames, 2u);
  // Past the names kept, new names are counted no more, and the line says so; the
  // names come in many batches, counted behind the conversion.
  StartListingReport(reports);
  for (std::size_t i = 0; i < kMostNamesTracked; ++i) NoteWrittenEntry(reports, std::to_string(i));
  NoteWrittenEntry(reports, "NEW.ZIP");
  NoteWrittenEntry(reports, "NEW.ZIP");
  NoteWrittenEntry(reports, "7");
  FinishListingReport(reports, "Z.LST", ReportMode{}, "");
  EXPECT_EQ(reports.current.repeatedNames, 1u);
  EXPECT_TRUE(ListingReportLine(reports.current, "X.LST", ReportMode{}, "")
                  .ends_with("1 name more than once (among the first 250000 names)"));
  // A listing cleared while its names were still being counted starts empty.
  StartListingReport(reports);
  for (int i = 0; i < 20000; ++i) NoteWrittenEntry(reports, std::to_string(i % 5000));
  StartListingReport(reports);
  NoteWrittenEntry(reports, "7");
  FinishListingReport(reports, "W.LST", ReportMode{}, "");
  EXPECT_EQ(reports.current.repeatedNames, 0u);
  // With /L and no path the hint names the current directory.
  ListingCounts counts;
  counts.entryLines = 3;
  counts.notFound = 2;
  EXPECT_TRUE(ListingReportLine(counts, "X.LST", ReportMode{.lookedUp = true}, "")
                  .ends_with("; most entries are not in the current directory by their names "
                             "in any letter case"));
}

TEST(HandleParameter, NewSwitchesSetTheirFlags) {
  ConverterState state;
  SetStartValues(state);
  state.inputLine = "/F";
  HandleParameter(state);
  EXPECT_TRUE(state.options.filesBbsLayout);
  EXPECT_TRUE(state.options.lookUpOnCdRom) << "/F implies /L";
  EXPECT_FALSE(state.options.leaveOutMissing);
  state.inputLine = "-X";
  HandleParameter(state);
  EXPECT_TRUE(state.options.leaveOutMissing);
  EXPECT_FALSE(state.discWalkMode);
  state.inputLine = "/S";
  HandleParameter(state);
  EXPECT_TRUE(state.discWalkMode);
}

}  // namespace
}  // namespace tarno
