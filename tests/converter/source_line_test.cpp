// SPDX-License-Identifier: MIT
#include "converter/source_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/text/blanks.h"

namespace tarno {
namespace {

// Runs one raw line of a file list through the steps that take it apart, with tables of inputs and
// exact results. CleanSourceLine drops unwanted bytes and squeezes spaces, and ClassifyLine then
// sorts the cleaned line by where its spaces stand. An entry line goes on to CutEntryName, whose
// rest, without leading blanks, feeds CutSizeAndDate; both fill the same ListingEntry. The tables
// after the cleaner's hold lines that are already cleaned, since the later steps build on its
// output. PadName, AlignSize and TitleCase are checked on their own.
struct CleanCase {
  std::string input;
  std::string cleaned;
};

// A leading run of spaces shrinks to one, because that one space marks a continuation line for
// ClassifyLine, while a trailing run goes altogether. In "a |  | b  " both bars go first, the four
// spaces left between a and b become one, and the last two vanish.
TEST(CleanSourceLine, TableOfLines) {
  const CleanCase cases[] = {
      {"FILE.ZIP   12,345  01-15-95   A   nice file", "FILE.ZIP 12,345 01-15-95 A nice file"},
      {"   more text", " more text"},
      {"FILE.ZIP\t1234", "FILE.ZIP1234"},  // a tab is no space: it just goes
      {"a | b", "a b"},                    // deletion first, then the merge
      {"a |  | b  ", "a b"},
      {"     ", ""},
      {"", ""},
      {"\x01\x1A\x7F", ""},
      {"Caf\x82 \xC4\xC4 ok", "Caf ok"},  // code page 437 letters and lines vanish
      {"x\xB3 y", "x y"},
      {"  |  lead", " lead"},
      {"~tilde}", "~tilde}"},  // 126 and below stay
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(CleanSourceLine(c.input), c.cleaned) << "input: '" << c.input << "'";
  }
}

TEST(CleanSourceLine, BufferFormReusesItsStorage) {
  // Longer than the result, so any old text left behind " a b" would show.
  std::string out = "old content that is long enough to sit on the heap";
  CleanSourceLine("  a  b  ", out);
  EXPECT_EQ(out, " a b");
}

struct ClassCase {
  std::string cleaned;
  LineClass kind;
  std::string text;
};

// The first space decides: at the head with text behind it the line is a continuation, further in
// it is an entry, and with no space at all the line is ignored. A lone space has nothing to
// continue and is ignored too.
TEST(ClassifyLine, TableOfCleanedLines) {
  const ClassCase cases[] = {
      {"", LineClass::kIgnored, ""},
      {"----------", LineClass::kIgnored, ""},
      {"Heading", LineClass::kIgnored, ""},
      {" ", LineClass::kIgnored, ""},
      {" more text", LineClass::kContinuation, "more text"},
      {" x", LineClass::kContinuation, "x"},
      {"FILE.ZIP 1234", LineClass::kEntry, ""},
      {"a b", LineClass::kEntry, ""},
  };
  for (const ClassCase& c : cases) {
    // Preset to a text no row expects, so a continuation that fails to write its text is caught.
    std::string text = "unchanged?";
    EXPECT_EQ(ClassifyLine(c.cleaned, &text), c.kind) << "line: '" << c.cleaned << "'";
    if (c.kind == LineClass::kContinuation) {
      EXPECT_EQ(text, c.text) << c.cleaned;
    }
  }
  EXPECT_EQ(ClassifyLine(" more"), LineClass::kContinuation);  // text optional
}

struct EntryCase {
  std::string line;  // cleaned
  std::string name, rawName, size, date, description;
};

// Cleaned entry lines through CutEntryName and CutSizeAndDate, as the pass does it.
TEST(CutEntryLine, TableOfEntryLines) {
  // The date is the first eight characters after the size, whatever they are, and the description
  // starts behind the first space there. So "1-5-95 Tool" gives the date "1-5-95 T" and the
  // description "Tool". With no space left, both take the same text, and a single word after the
  // name leaves the size blank.
  const EntryCase cases[] = {
      {"FILE.ZIP 12,345 01-15-95 A nice file", "FILE.ZIP    ", "FILE.ZIP", "   12345", "01-15-95",
       "A nice file"},
      {"file.zip 1234 01-15-95", "FILE.ZIP    ", "FILE.ZIP", "    1234", "01-15-95", "01-15-95"},
      {"FILE.ZIP 1234", "FILE.ZIP    ", "FILE.ZIP", "        ", "1234", "1234"},
      {"FILE.ZIP Only text", "FILE.ZIP    ", "FILE.ZIP", "    Only", "text", "text"},
      {"FILE.ZIP 1234 1-5-95 Tool", "FILE.ZIP    ", "FILE.ZIP", "    1234", "1-5-95 T", "Tool"},
      {"LONGFILENAME1.ZIP 1234 01-15-95 X", "LONGFILENAME", "LONGFILENAME", "   1.ZIP", "1234 01-",
       "01-15-95 X"},
      // Exactly 12 characters: the separating space stays at the head of the rest.
      {"ABCDEFGH.ZIP 9 01-01-99 Twelve", "ABCDEFGH.ZIP", "ABCDEFGH.ZIP", "       9", "01-01-99",
       "Twelve"},
      {"F.Z 123456789 01-01-99 Big", "F.Z         ", "F.Z", "23456789", "01-01-99", "Big"},
      {"\x82x.zip 1 d e", "\x82X.ZIP      ", "\x82X.ZIP", "       1", "d e", "e"},
      // Only a to z change: the neighbours of both ranges stay.
      {"`az{@AZ[_~y 1 d e", "`AZ{@AZ[_~Y ", "`AZ{@AZ[_~Y", "       1", "d e", "e"},
      {"ab c", "AB          ", "AB", "        ", "c", "c"},  // a line shorter than a name
  };
  for (const EntryCase& c : cases) {
    ListingEntry entry;
    const std::string rest = CutEntryName(c.line, entry);
    // The trim matters for a name of exactly 12 characters: the rest of "ABCDEFGH.ZIP 9 01-01-99
    // Twelve" still begins with the separating space.
    CutSizeAndDate(TrimLeadingBlanks(rest), entry);
    EXPECT_EQ(entry.name, c.name) << "line: '" << c.line << "'";
    EXPECT_EQ(entry.rawName, c.rawName) << "line: '" << c.line << "'";
    EXPECT_EQ(entry.size, c.size) << "line: '" << c.line << "'";
    EXPECT_EQ(entry.date, c.date) << "line: '" << c.line << "'";
    EXPECT_EQ(entry.description, c.description) << "line: '" << c.line << "'";
    EXPECT_EQ(entry.sizeColumn, " " + c.size) << c.line;
    EXPECT_EQ(entry.dateColumn, " " + c.date) << c.line;
  }
}

// A name ends at its first space or after 12 characters. Only a shorter name takes the separating
// space with it; a longer one leaves its tail, here "MNO", in the rest.
TEST(CutEntryName, RestKeepsItsLeadingText) {
  ListingEntry entry;
  EXPECT_EQ(CutEntryName("ABCDEFGHIJKL 5 x", entry), " 5 x");
  EXPECT_EQ(CutEntryName("ABCDEFGHIJKLMNO 5 x", entry), "MNO 5 x");
  EXPECT_EQ(CutEntryName("a.b 5 x", entry), "5 x");
}

TEST(FieldWidths, PadNameAndAlignSize) {
  const std::pair<std::string, std::string> names[] = {
      {"", "            "},
      {"A", "A           "},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJKL"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(PadName(in), out) << "name: '" << in << "'";

  // Commas go first, then the last eight characters are kept, where PadName keeps the first
  // twelve: "1,234,567,890" becomes 1234567890 and then "34567890". Other characters count like
  // digits.
  const std::pair<std::string, std::string> sizes[] = {
      {"", "        "},         {"0", "       0"},         {"1,234,567", " 1234567"},
      {"12345678", "12345678"}, {"123456789", "23456789"}, {"1,234,567,890", "34567890"},
      {",,,", "        "},      {"12a", "     12a"},       {"ab,cd", "    abcd"},
  };
  for (const auto& [in, out] : sizes) EXPECT_EQ(AlignSize(in), out) << "size: '" << in << "'";
}

TEST(TitleCase, TableOfTexts) {
  // A letter is raised at the start of the text, or after a space when its word goes on. A later
  // word of one letter stays small ("A B" gives "A b"), and the D of "3D" follows a digit, so it
  // is lowered.
  const std::pair<std::string, std::string> cases[] = {
      {"THE BEST OF A GAME", "The Best Of a Game"},
      {"a x-ray tool", "A X-ray Tool"},
      {"go to x", "Go To x"},
      {"3D DEMO", "3d Demo"},
      {"", ""},
      {"x", "X"},
      {"ab", "Ab"},
      {"A B", "A b"},
      {"\x82T\x82 OK", "\x82t\x82 Ok"},  // bytes above 127 are no letters
      {"1234 01-15-95 NICE FILE", "1234 01-15-95 Nice File"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(TitleCase(in), out) << "text: '" << in << "'";
    EXPECT_EQ(TitleCase(in).size(), in.size()) << in;
  }
}

}  // namespace
}  // namespace tarno
