// SPDX-License-Identifier: MIT
#include "converter/interactive_run.h"

#include <gtest/gtest.h>

#include <string>

#include "common/system/release.h"
#include "support/converter_fixture.h"
#include "support/listing_text.h"

namespace tarno {
namespace {

using test::AllAttributes;
using test::Cells;

using test::EntryStart;
using test::HeaderBox;
using test::Lines;
using test::Repeat;

// `count` lines of `text` and a number.
std::string Numbered(int count, const std::string& text) {
  // The number counts from 1 and each line ends in CR LF: Numbered(2, "Heading") gives "Heading 1"
  // and "Heading 2", and a count of 0 gives an empty string.
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += text + " " + std::to_string(i) + "\r\n";
  return lines;
}

class InteractiveRunTest : public test::ConverterProgramTest {};

// The whole dialogue is queued before Run starts, so a prompt that takes one answer more or fewer
// shifts the keys after it. When a prompt changes, the keys and the TimesAsked counts below have
// to change together.
TEST_F(InteractiveRunTest, FirstRunWithTheAreaBox) {
  // Twelve headings match the skip count accepted further down, so conversion starts at the first
  // line of kWorkedSource.
  dir.Write("source.lst", Numbered(12, "Skipped heading") + test::kWorkedSource);
  keys.Type("a\r");  // too short
  keys.Type("source.lst\r");
  keys.Type("out.lst\r");
  keys.Type("d:\\util\r");
  keys.Type("1000\r12 \rx\r-5\r");  // refused skip counts
  // A leading blank is accepted, while the trailing one in "12 " was not. This is the fifth answer
  // to the prompt, after four refusals, which gives the 5 expected for "Skip Number Lines # ".
  keys.Type(" 12\r");
  keys.Type("ABCDEFGHIJKLMNOPQRSTUV\r");  // 22 characters: refused
  keys.Type("CD-ROM Games\r");
  keys.Snapshot();  // 0: "Is Entry Acceptable?" over the centred text
  keys.Type("xn");  // x is ignored, n blanks the field
  keys.Snapshot();  // 1: asked again
  keys.Type("Utilities\ry");
  keys.Type("y");                     // Describe Area?
  // The description field holds 56 characters, so 57 are one too many and the line is asked for
  // again.
  keys.Type(Repeat('d', 57) + "\r");  // refused
  keys.Type("Best of the net\ry");
  keys.Type("\ry");  // an empty second line is accepted
  keys.Type("n");    // More DIR Files?

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(keys.Remaining(), 0u);

  // Utilities has 9 characters in a field of 21, which leaves 6 blanks on either side. Best of the
  // net has 15 in 56, and the 41 spare blanks split into 20 before and 21 after.
  EXPECT_EQ(dir.Read("OUT.LST"),
            HeaderBox("      Utilities      ",
                      Repeat(' ', 20) + "Best of the net" + Repeat(' ', 21), Repeat(' ', 56)) +
                test::kWorkedOutput);
  // The closing blanks belong to the prompt, which is padded to 20 columns so that the field
  // starts at column 21.
  EXPECT_EQ(TimesAsked("BBS Source Listing  "), 2);
  EXPECT_EQ(TimesAsked("Output DIR Listing  "), 1);
  EXPECT_EQ(TimesAsked("CD-ROM Files Path?  "), 1);
  EXPECT_EQ(TimesAsked("Skip Number Lines # "), 5);
  // Three times: the 22-character text was refused, CD-ROM Games was turned down with n, and
  // Utilities was accepted.
  EXPECT_EQ(TimesAsked("Area Description? : "), 3);
  EXPECT_EQ(TimesAsked("Description Line #1 "), 2);
  EXPECT_EQ(TimesAsked("Description Line #2 "), 1);
  EXPECT_EQ(state().skipCount, 12);
  EXPECT_EQ(state().cdRomPath, "D:\\UTIL\\");

  ASSERT_EQ(keys.snapshots.size(), 2u);
  const ScreenBuffer& asking = keys.snapshots[0];
  EXPECT_EQ(Cells(asking, 1, 12, 27), "Is Entry Acceptable? (Y/N) ");
  // Here the odd blank goes to the left: 12 characters in 21 leave 9, split 5 and 4. In the
  // 56-wide description it goes to the right.
  EXPECT_EQ(Cells(asking, 52, 4, 21), "     CD-ROM Games    ");
  // Attributes are text-mode bytes, background in the high digit and foreground in the low one:
  // 0x0E is yellow on black, 0x71 blue on light grey.
  EXPECT_TRUE(AllAttributes(asking, 52, 4, 21, 0x0E));
  EXPECT_TRUE(asking.CursorVisible());
  const ScreenBuffer& again = keys.snapshots[1];
  EXPECT_EQ(Cells(again, 52, 4, 21), Repeat(' ', 21));
  EXPECT_EQ(Cells(again, 1, 12, 20), "Area Description? : ");
  // The empty field is written on light grey before the text turns blue.
  EXPECT_TRUE(AllAttributes(again, 21, 12, 21, 0x7A));

  // The screen that stays behind.
  const ScreenBuffer& s = screen();
  // The 16 cells are 12 for the title with its blanks and 4 for ReleaseText, so a release text of
  // another length fails here.
  EXPECT_EQ(Cells(s, 1, 1, 16), "   TARNODIR " + ReleaseText());
  EXPECT_TRUE(AllAttributes(s, 1, 1, 80, 0x1F));
  EXPECT_EQ(Cells(s, 52, 4, 21), "      Utilities      ");
  EXPECT_TRUE(AllAttributes(s, 52, 4, 21, 0x0E));
  EXPECT_EQ(Cells(s, 4, 6, 56), Repeat(' ', 20) + "Best of the net" + Repeat(' ', 21));
  EXPECT_EQ(Cells(s, 1, 15, 30), "BBS Source Listing  SOURCE.LST");
  EXPECT_TRUE(AllAttributes(s, 1, 15, 20, 0x0A));
  EXPECT_TRUE(AllAttributes(s, 21, 15, 10, 0x71));
  EXPECT_EQ(Cells(s, 1, 17, 27), "Output DIR Listing  OUT.LST");
  // The question mark of the prompt is gone once the path is accepted, and the path is shown as it
  // is used, in capitals with its closing backslash.
  EXPECT_EQ(Cells(s, 1, 19, 28), "CD-ROM Files Path   D:\\UTIL\\");
  EXPECT_TRUE(AllAttributes(s, 21, 19, 8, 0x71));
  EXPECT_EQ(Cells(s, 1, 21, 50), "Processing File(s)  README.TXT       1024 01-15-95");
  EXPECT_EQ(s.RowUtf8(12), "More DIR Files? Y/N");
  // The end: light grey, cursor shown at column 1, row 24.
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.TextColor(), 7);
}

TEST_F(InteractiveRunTest, SecondRunDimsTheFieldsAndKeepsTheSkipCount) {
  dir.Write("first.lst", Numbered(2, "Heading") + "ONE.ZIP 10 01-01-95 First\r\n");
  dir.Write("second.lst", Numbered(2, "Heading") + "TWO.ZIP 20 01-01-96 Second\r\n");
  // $2 is a skip count in hexadecimal and passes over the two headings; the same 2 serves the
  // second run.
  keys.Type("first.lst\rfirst.out\rd:\\cd\\\r$2\r");
  keys.Type("One\ryy");  // area accepted, described
  keys.Type("Line one\ry\ry");
  keys.Type("y");  // More DIR Files?
  keys.Snapshot();
  // Three answers are enough this time, because the skip count is not asked for again.
  keys.Type("second.lst\rsecond.out\re:\\other\\\\\r");
  keys.Type("Two\ryn");  // not described this time
  keys.Type("n");

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(TimesAsked("Skip Number Lines # "), 1);
  EXPECT_EQ(TimesAsked("Description Line #1 "), 1);

  // at() throws if the snapshot was never taken, which fails the test instead of reading past the
  // end.
  const ScreenBuffer& dimmed = keys.snapshots.at(0);
  EXPECT_EQ(Cells(dimmed, 21, 15, 9), "FIRST.LST");
  EXPECT_TRUE(AllAttributes(dimmed, 21, 15, 9, 0x78));
  EXPECT_EQ(Cells(dimmed, 21, 17, 9), "FIRST.OUT");
  EXPECT_TRUE(AllAttributes(dimmed, 21, 17, 9, 0x78));
  EXPECT_EQ(Cells(dimmed, 21, 19, 6), "D:\\CD\\");
  EXPECT_TRUE(AllAttributes(dimmed, 21, 19, 6, 0x78));
  EXPECT_EQ(Cells(dimmed, 21, 21, 30), Repeat(' ', 30));
  EXPECT_TRUE(AllAttributes(dimmed, 21, 21, 30, 0x78));
  EXPECT_EQ(Cells(dimmed, 1, 12, 20), "BBS Source Listing  ");
  // The earlier description line stays on screen until overwritten.
  EXPECT_EQ(Cells(dimmed, 4, 6, 56).find("Line one"), 24u);

  EXPECT_EQ(dir.Read("FIRST.OUT"),
            HeaderBox("         One         ", Repeat(' ', 24) + "Line one" + Repeat(' ', 24),
                      Repeat(' ', 56)) +
                Lines({EntryStart("D:\\CD\\", "ONE.ZIP", "10", "01-01-95") + " First"}));
  // Same skip count; header fields were reset by Y; "e:\other\\" keeps one of its two.
  EXPECT_EQ(dir.Read("SECOND.OUT"),
            HeaderBox("         Two         ", Repeat(' ', 56), Repeat(' ', 56)) +
                Lines({EntryStart("E:\\OTHER\\\\", "TWO.ZIP", "20", "01-01-96") + " Second"}));
}

TEST_F(InteractiveRunTest, TemplatePresentAsksNoAreaAndShowsEightRows) {
  std::string header;
  for (int i = 1; i <= 10; ++i) header += "Template line " + std::to_string(i) + "\r\n";
  dir.Write("TARNOHDR.DAT", header);
  dir.Write("files.bbs", "A.ZIP 1 01-01-95 x\r\n");
  keys.Type("files.bbs\rfiles.out\rd:\r0\r");
  keys.Type("y");
  keys.Type("files.bbs\rfiles2.out\rd:\r");
  keys.Type("n");

  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(Asked("Area Description"));
  EXPECT_FALSE(Asked("Describe Area"));
  std::string first8;
  for (int i = 1; i <= 8; ++i) first8 += "Template line " + std::to_string(i) + "\r\n";
  const std::string entry = Lines({EntryStart("D:\\", "A.ZIP", "1", "01-01-95") + " x"});
  EXPECT_EQ(dir.Read("FILES.OUT"), first8 + entry);
  EXPECT_EQ(dir.Read("FILES2.OUT"), first8 + entry);
  for (int row = 2; row <= 9; ++row) {
    EXPECT_EQ(screen().RowUtf8(row), "Template line " + std::to_string(row - 1));
    EXPECT_TRUE(AllAttributes(screen(), 1, row, 15, 0x02));
  }
}

TEST_F(InteractiveRunTest, SkipCountLargerThanTheListingLeavesOnlyTheHeader) {
  dir.Write("TARNOHDR.DAT", "H\r\n");
  dir.Write("short.lst", "A.ZIP 1 01-01-95 x\r\nB.ZIP 2 01-01-95 y\r\n");
  keys.Type("short.lst\rshort.out\rd:\\x\r999\rn");
  ASSERT_EQ(Run(), 0) << note;
  std::string eight;
  // A template of one line is repeated until the header has its eight lines.
  for (int i = 0; i < 8; ++i) eight += "H\r\n";
  EXPECT_EQ(dir.Read("SHORT.OUT"), eight);
}

// The template is held open while the output is created, as the source is: naming
// it as the output is refused before anything is emptied, in both kinds of run.
TEST_F(InteractiveRunTest, OutputNamedLikeTheTemplateIsRefusedAndKeepsIt) {
  const std::string header = "Header line\r\n";
  dir.Write("TARNOHDR.DAT", header);
  dir.Write("files.bbs", "A.ZIP 1 01-01-95 x\r\n");
  const struct {
    std::vector<std::string> parameters;
    const char* keys;
  } cases[] = {{{}, "files.bbs\rtarnohdr.dat\r"}, {{"/D"}, "c:\\x\rtarnohdr.dat\r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each case gets a program with its own keys and screen but shares the directory, so the
    // second case also needs the template the first one left intact.
    test::FreshProgram program(clock);
    program.keys.Type(c.keys);
    EXPECT_EQ(program.Run(c.parameters), 5);
    EXPECT_EQ(program.screen().RowUtf8(1), "File Access Denied!  Halting Program...");
    EXPECT_EQ(dir.Read("TARNOHDR.DAT"), header);
  }
}

// A path that ends in one backslash or none comes out with one, and a path that ends in two keeps
// both. Letters a to z become capitals, while the byte E9 and forward slashes stay as typed.
TEST(CdRomPathFromEntry, AddsOneBackslash) {
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {{"d:\\cdrom\\", "D:\\CDROM\\"},
               {"d:\\cdrom", "D:\\CDROM\\"},
               {"d:\\cdrom\\\\", "D:\\CDROM\\\\"},
               {"d:", "D:\\"},
               {"/srv/cd/\xE9t\xE9", "/SRV/CD/\xE9T\xE9\\"}};
  for (const auto& c : cases) EXPECT_EQ(CdRomPathFromEntry(c.typed), c.path) << c.typed;
}

// A sign, a leading blank or a $ for hexadecimal may come first, as in $1F = 16 + 15 = 31, but at
// least one digit must follow. Negative values are refused, yet -0 counts as 0.
TEST(ParseSkipCount, AcceptsShortWholeNumbersOnly) {
  const struct {
    const char* typed;
    int count;  // -1: refused
  } cases[] = {{"0", 0},   {" 12", 12},  {"+5", 5},   {"$1F", 31}, {"999", 999},
               {"", -1},   {"1000", -1}, {"12 ", -1}, {"+", -1},   {"x", -1},
               {"-5", -1}, {"-0", 0},    {"$", -1},   {"1e", -1}};
  for (const auto& c : cases) {
    const auto count = ParseSkipCount(c.typed);
    // An empty optional never equals a number, so the comparison in the other branch fails cleanly
    // on a refused entry without reading a missing value.
    if (c.count < 0)
      EXPECT_FALSE(count.has_value()) << '"' << c.typed << '"';
    else
      EXPECT_EQ(count, c.count) << '"' << c.typed << '"';
  }
}

}  // namespace
}  // namespace tarno
