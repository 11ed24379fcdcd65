// SPDX-License-Identifier: MIT
#include "converter/batch_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/converter_fixture.h"

namespace tarno {
namespace {

using test::AllAttributes;
using test::Cells;

// The starting values 7, 1, "H" and "T" differ from what a keyword would set, so a field still
// holding them was left alone. A keyword with no value changes nothing ("SKIP" keeps 7), but a
// value that cannot be used gives 0: "THREE", 40000 and 70000 do. A negative count also becomes 0,
// while a negative area number stands. "$10" is read as hexadecimal, 16. Words that only resemble
// a keyword, such as "SKIPS", are ignored.
TEST(ParseKeywordLine, SetsOnlyItsOwnSetting) {
  const struct {
    const char* line;
    int skip, area;
    const char *head, *tail;
  } cases[] = {
      {"SKIP 3", 3, 1, "H", "T"},
      {"SKIP   3", 3, 1, "H", "T"},
      {"SKIP", 7, 1, "H", "T"},
      {"SKIP THREE", 0, 1, "H", "T"},
      {"SKIP $10", 16, 1, "H", "T"},
      {"SKIP +2", 2, 1, "H", "T"},
      {"SKIP -4", 0, 1, "H", "T"},
      {"SKIP 40000", 0, 1, "H", "T"},
      {"SKIP MASK", 0, 1, "H", "T"},
      {"DIRS 5", 7, 5, "H", "T"},
      {"DIRS -3", 7, -3, "H", "T"},
      {"DIRS 70000", 7, 0, "H", "T"},
      {"DIRS", 7, 1, "H", "T"},
      {"MASK DIR?.LST", 7, 1, "DIR", ".LST"},
      {"MASK DIRS.TXT", 7, 1, "", "DIRS.TXT"},
      {"MASK A?B?C", 7, 1, "A", "B?C"},
      {"MASK ?", 7, 1, "", ""},
      {"MASK", 7, 1, "H", "T"},
      {"LIST 4", 7, 1, "H", "T"},
      {"SKIPS 4", 7, 1, "H", "T"},
  };
  for (const auto& c : cases) {
    ConverterState state;
    state.skipCount = 7;
    state.areaNumber = 1;
    // The mask is kept in two parts, cut at the first "?": "A?B?C" gives "A" and "B?C". With no
    // "?" the whole name becomes the tail, so the area number will stand in front of it.
    state.maskHead = "H";
    state.maskTail = "T";
    ParseKeywordLine(state, c.line);
    EXPECT_EQ(state.skipCount, c.skip) << c.line;
    EXPECT_EQ(state.areaNumber, c.area) << c.line;
    EXPECT_EQ(state.maskHead, c.head) << c.line;
    EXPECT_EQ(state.maskTail, c.tail) << c.line;
  }
}

// Blanks inside the value stay, and a tab is not a blank here: it survives even at the ends.
TEST(TrimValue, RemovesSpacesOnly) {
  EXPECT_EQ(TrimValue("   a b  "), "a b");
  EXPECT_EQ(TrimValue("    "), "");
  EXPECT_EQ(TrimValue("\ta\t"), "\ta\t");
}

// The output name is head, area number and tail joined: "DIR", 5 and ".LST" give DIR5.LST. A path
// given after the source gets a closing backslash only if it has none, so a doubled one stays
// doubled. With no path, the directory of the source is used, and a bare file name gives an empty
// path.
TEST(ParseListingLine, NamesThePathAndTheOutput) {
  const struct {
    const char *head, *tail;
    int area;
    const char *line, *source, *path, *output;
  } cases[] = {
      {"DIR", ".LST", 5, "D:\\LISTS\\GAMES.LST D:\\GAMES", "D:\\LISTS\\GAMES.LST", "D:\\GAMES\\",
       "DIR5.LST"},
      {"DIR", ".LST", 6, "D:\\UTIL\\INDEX.TXT", "D:\\UTIL\\INDEX.TXT", "D:\\UTIL\\", "DIR6.LST"},
      {"", "", 1, "  FILES.BBS  ", "FILES.BBS", "", "1"},
      {"", "DIRS.TXT", 2, "X.LST E:\\DOS\\", "X.LST", "E:\\DOS\\", "2DIRS.TXT"},
      {"", "", 3, "X.LST    E:\\DOS", "X.LST", "E:\\DOS\\", "3"},
      {"A", "", -3, "X.LST E:\\DOS\\\\", "X.LST", "E:\\DOS\\\\", "A-3"},
  };
  for (const auto& c : cases) {
    ConverterState state;
    state.maskHead = c.head;
    state.maskTail = c.tail;
    state.areaNumber = std::int16_t(c.area);
    ParseListingLine(state, c.line);
    EXPECT_EQ(state.sourceListingName, c.source) << c.line;
    EXPECT_EQ(state.cdRomPath, c.path) << c.line;
    EXPECT_EQ(state.outputListingName, c.output) << c.line;
  }
}

// The line is cut at its first quote, and the title is everything after that less one character,
// whatever that character is: an unclosed "Open" comes out as "Ope". Later quotes stay in the
// title. A lone quote gives an empty title, so only hasQuote tells it from a line with no quote at
// all.
TEST(SplitQuotedTitle, TitleLosesItsLastCharacter) {
  const struct {
    const char *line, *before, *title;
    bool quote;
  } cases[] = {
      {"A.LST D:\\A \"Games for DOS\"", "A.LST D:\\A ", "Games for DOS", true},
      {"A.LST \"Open", "A.LST ", "Ope", true},
      {"A.LST \"", "A.LST ", "", true},
      {"A.LST \"x\" \"y\"", "A.LST ", "x\" \"y", true},
      {"A.LST", "A.LST", "", false},
  };
  for (const auto& c : cases) {
    const QuotedLine split = SplitQuotedTitle(c.line);
    EXPECT_EQ(split.line, c.before) << c.line;
    EXPECT_EQ(split.title, c.title) << c.line;
    EXPECT_EQ(split.hasQuote, c.quote) << c.line;
  }
}

const std::string kBatchTemplate =
    "; One\r\n; Two\r\n; Three\r\n; Four\r\n; Five\r\n; Six\r\n; Seven\r\n; Eight\r\n; Nine\r\n";
// What each output starts with: the template has nine lines, and the ninth is not copied.
const std::string kBatchHeader =
    "; One\r\n; Two\r\n; Three\r\n; Four\r\n; Five\r\n; Six\r\n; Seven\r\n; Eight\r\n";

class BatchRun : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    ConverterProgramTest::SetUp();
    dir.Write("TARNOHDR.DAT", kBatchTemplate);
    // The names on disk are in lower case while the configuration asks for D:\LISTS\GAMES.LST, so
    // these runs also depend on the drive mapping finding files whatever their case.
    dir.Write(
        "cd/lists/games.lst",
        "GAMES ON THIS DISC\r\n--------\r\nDOOM.ZIP 2,345 01-15-95 the best game of a year\r\n");
    dir.Write("cd/util/index.txt", "Index\r\n\r\nPKZ.EXE 1,024 02-01-93 ZIP TOOL\r\n");
    drive_ = std::make_unique<test::DriveMapping>('D', dir / "cd");
  }
  // A member, not a local of SetUp, so that the mapping object outlives SetUp and is there while
  // the test body runs.
  std::unique_ptr<test::DriveMapping> drive_;
};

// Keywords are indented and in mixed case, and blank lines stand on both sides of END. "skip 2"
// matches the two lines above the entry in each listing. The second listing names no path, so its
// own directory, D:\UTIL\, is used.
const std::string kBatchConfiguration =
    "; The batch of the night\r\n"
    "  mask dir?.lst  \r\n"
    "DIRS 5\r\n"
    "skip 2\r\n"
    "\r\n"
    "END\r\n"
    ">   Games and \"utilities\"\r\n"
    "    \r\n"
    "D:\\LISTS\\GAMES.LST D:\\GAMES \"Games for DOS\"\r\n"
    "d:\\util\\index.txt\r\n";

TEST_F(BatchRun, ConvertsEveryListingAndWritesTheAreaList) {
  dir.Write("TARNODIR.CFG", kBatchConfiguration);
  ASSERT_EQ(Run({"/B", "/T"}), 0) << note;
  // /T recases descriptions: "ZIP TOOL" becomes "Zip Tool" below, while the run without /T in the
  // next test keeps it. The comma in 2,345 is dropped.
  EXPECT_EQ(
      dir.Read("DIR5.LST"),
      kBatchHeader +
          "D:\\GAMES\\DOOM.ZIP          2345 01-15-95 DOOM.ZIP     The Best Game Of a Year\r\n");
  EXPECT_EQ(dir.Read("DIR6.LST"),
            kBatchHeader + "D:\\UTIL\\PKZ.EXE           1024 02-01-93 PKZ.EXE      Zip Tool\r\n");
  // Without /R the remark is not copied, and its quoted part waits for the next
  // listing, which has a title of its own.
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR5.LST Games for DOS\r\nDIR6.LST\r\n");
  // The source comes from the configuration, so the question is never put, although its label is
  // drawn on row 15.
  EXPECT_FALSE(Asked("BBS Source Listing"));

  const ScreenBuffer& s = screen();
  for (int row = 2; row <= 9; ++row) EXPECT_TRUE(AllAttributes(s, 1, row, 5, 0x02)) << row;
  EXPECT_EQ(s.RowUtf8(2), "; One");
  EXPECT_EQ(s.RowUtf8(9), "; Eight");
  EXPECT_EQ(Cells(s, 1, 12, 18), "TARNODIR Done ....");
  EXPECT_TRUE(AllAttributes(s, 1, 12, 18, 0x0A));
  // The screen is left showing the last listing, in upper case though the configuration has it in
  // lower. The label and its blanks take 20 columns, so the name starts at column 21 and is 17
  // long.
  EXPECT_EQ(Cells(s, 1, 15, 37), "BBS Source Listing  D:\\UTIL\\INDEX.TXT");
  EXPECT_TRUE(AllAttributes(s, 21, 15, 17, 0x78));
  EXPECT_EQ(Cells(s, 1, 17, 28), "Output DIR Listing  DIR6.LST");
  EXPECT_EQ(Cells(s, 1, 19, 28), "CD-ROM Files Path   D:\\UTIL\\");
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_TRUE(s.CursorVisible());
}

TEST_F(BatchRun, RemarksAreCopiedWithR) {
  dir.Write("TARNODIR.CFG", kBatchConfiguration +
                                ">Last remark\r\n"
                                " >Indented\r\n"
                                "\"Only a title\"\r\n"
                                "D:\\UTIL\\INDEX.TXT D:\\UTIL\\\r\n");
  // Switches work with a dash and in lower case too. The line that holds only a title uses up no
  // area number: DIR6 is followed by DIR7. The line of blanks in the configuration adds no empty
  // remark.
  ASSERT_EQ(Run({"-b", "-r"}), 0) << note;
  // A remark loses its first character only (the ">", or an indenting blank); its
  // own spacing and quote stay. A line with only a title converts nothing; the title
  // goes to the next listing.
  EXPECT_EQ(dir.Read("TARNODIR.FAR"),
            "   Games and \"utilities\"\r\n"
            "DIR5.LST Games for DOS\r\n"
            "DIR6.LST\r\n"
            "Last remark\r\n"
            ">Indented\r\n"
            "DIR7.LST Only a title\r\n");
  EXPECT_EQ(dir.Read("DIR7.LST"),
            kBatchHeader + "D:\\UTIL\\PKZ.EXE           1024 02-01-93 PKZ.EXE      ZIP TOOL\r\n");
}

// With no MASK both parts are empty, so the first output is just "1". With no END the listing line
// is still taken as a keyword line and ignored, so nothing is converted.
TEST_F(BatchRun, WithoutMaskOrEndOrListings) {
  const struct {
    const char* configuration;
    const char* areaList;
    const char* firstOutput;  // the file the first listing would write
  } cases[] = {
      {"END\r\nD:\\UTIL\\INDEX.TXT\r\n", "1\r\n", "1"},
      {"MASK DIR?.TXT\r\nEND\r\n", "", "DIR1.TXT"},
      {"MASK DIR?.TXT\r\nD:\\UTIL\\INDEX.TXT\r\n", "", "DIR1.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    dir.Write("TARNODIR.CFG", c.configuration);
    test::FreshProgram program(clock);
    EXPECT_EQ(program.Run({"/B"}), 0);
    // The directory is shared by the cases, so the second one also shows that a batch with no
    // listings replaces the earlier area list with an empty one.
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), c.areaList);
    EXPECT_EQ(dir.Exists(c.firstOutput), *c.areaList != '\0');
  }
}

// A halted batch keeps last night's area list and listings: they are replaced only by a
// complete batch.
TEST_F(BatchRun, FatalStopsKeepThePreviousAreaList) {
  // The codes are the DOS ones: 2 file not found, 3 path not found, 5 access denied. In the third
  // case there is no mask, so area 1 writes to "1", the very file it reads. The masks with ".."
  // lead back to the run's own files by another spelling, so comparing names as written would not
  // catch them.
  const struct {
    const char* configuration;
    int code;
  } cases[] = {
      // A second END is a listing named END.
      {"MASK A?.LST\r\nEND\r\nD:\\UTIL\\INDEX.TXT\r\nEND\r\n", 2},
      {"END\r\nD:\\NOWHERE\\X.LST\r\n", 3},
      // The source named again as the output: refused, the source is kept.
      {"END\r\n1\r\n", 5},
      // Outputs over the configuration or the area list are refused the same way.
      {"MASK ?\\..\\TARNODIR.CFG\r\nEND\r\nD:\\UTIL\\INDEX.TXT\r\n", 5},
      {"MASK ?\\..\\TARNODIR.FAR\r\nEND\r\nD:\\UTIL\\INDEX.TXT\r\n", 5},
  };
  dir.Write("1", "SOURCE.ZIP 1 01-01-95 kept\r\n");
  dir.MakeDirectory("1dir");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    // Written afresh for each case, so a list damaged by one case cannot hide or cause a failure
    // in the next.
    dir.Write("TARNODIR.FAR", "LAST NIGHT\r\n");
    dir.Write("TARNODIR.CFG", c.configuration);
    test::FreshProgram program(clock);
    EXPECT_EQ(program.Run({"/B"}), c.code);
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), "LAST NIGHT\r\n");
    // The halt's line, then that nothing was replaced.
    ASSERT_EQ(program.converter.state.errorLines.size(), 2u);
    EXPECT_TRUE(program.converter.state.errorLines[1].starts_with("no listing was replaced"));
    EXPECT_EQ(dir.Read("TARNODIR.CFG"), c.configuration);
    // A halt in the middle of the batch must still close both files.
    EXPECT_FALSE(program.converter.state.areaList.IsOpen());
    EXPECT_FALSE(program.converter.state.batchConfiguration.IsOpen());
  }
  EXPECT_EQ(dir.Read("1"), "SOURCE.ZIP 1 01-01-95 kept\r\n");
  // The first case's first listing was whole, yet it never took its name.
  EXPECT_FALSE(dir.Exists("A1.LST"));
}

// The second listing's output leads to the template itself (through a link): it is
// refused while the template is held open, and the template keeps its lines.
TEST_F(BatchRun, OutputThatIsTheTemplateIsRefusedAndKeepsIt) {
  dir.Write("TARNODIR.CFG", "MASK L?.LST\r\nEND\r\nD:\\UTIL\\INDEX.TXT\r\nD:\\UTIL\\INDEX.TXT\r\n");
  // Area 1 writes the plain L1.LST, and only area 2 meets the link, so the refusal comes after one
  // listing has been converted.
  ASSERT_EQ(symlink("TARNOHDR.DAT", (dir / "L2.LST").c_str()), 0);
  EXPECT_EQ(Run({"/B"}), 5);
  EXPECT_EQ(screen().RowUtf8(1), "File Access Denied!  Halting Program...");
  EXPECT_EQ(dir.Read("TARNOHDR.DAT"), kBatchTemplate);
  EXPECT_FALSE(dir.Exists("TARNODIR.FAR")) << "only a complete area list takes its name";
  ASSERT_EQ(state().errorLines.size(), 2u);
  EXPECT_EQ(state().errorLines[0], "cannot create L2.LST (" + dir.Path() +
                                       "/L2.LST): access denied: it is the header template");
  EXPECT_FALSE(dir.Exists("L1.LST"));
}

TEST_F(BatchRun, MissingConfigurationOrTemplateIsFatal) {
  // SetUp has written the template, so the configuration is the only input missing here.
  EXPECT_EQ(Run({"/B"}), 2);
  EXPECT_EQ(screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
  EXPECT_FALSE(dir.Exists("TARNODIR.FAR")) << "nothing is created before the inputs answer";

  // The bare name works only because the current directory is the scratch directory.
  ASSERT_EQ(unlink("TARNOHDR.DAT"), 0);
  // The configuration and its listing now both exist, which leaves the template as the only cause
  // of the second code 2.
  dir.Write("TARNODIR.CFG", "END\r\nD:\\UTIL\\INDEX.TXT\r\n");
  test::FreshProgram program(clock);
  EXPECT_EQ(program.Run({"/B"}), 2) << "the batch run requires the template";
  EXPECT_EQ(program.screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
}

}  // namespace
}  // namespace tarno
