// SPDX-License-Identifier: MIT
#include "converter/output_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/text/blanks.h"
#include "converter/source_line.h"
#include "support/listing_text.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::EntryStart;
using test::Lines;

const std::string kLinesPrefix(32, ' ');

// Each test writes into a listing of its own scratch directory.
class OutputLines : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "OUT.LST";
    state_.continuationPrefix = kLinesPrefix;
    ASSERT_EQ(state_.outputListing.Create(path_), 0);
  }

  // Closes the listing and returns its bytes.
  std::string Output() {
    state_.outputListing.Close();
    return dir_.Read("OUT.LST");
  }

  // An entry line of the source, cleaned, as the pass hands it on.
  void Entry(std::string_view line) {
    const std::string rest(TrimLeadingBlanks(CutEntryName(line, state_.entry)));
    FlushPending(state_);
    CutSizeAndDate(rest, state_.entry);
    WriteEntryLine(state_);
    WriteDescription(state_, state_.entry.description.View());
  }
  void Continuation(std::string_view text) { WriteDescription(state_, text); }
  void End() {
    FlushPending(state_);
    state_.descriptionState.entryLineOpen = false;
  }

  test::ScratchDirectory dir_;
  std::string path_;
  ConverterState state_;
};

std::string Words(std::size_t count, const char* word) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::string(word);
  return text;
}

TEST_F(OutputLines, WorkedExampleByteForByte) {
  state_.cdRomPath = "D:\\UTIL\\";
  Entry(
      "PKZ204G.EXE 202,574 02-01-93 The latest version of the well known archiving utility "
      "with many new options");
  Continuation("and full documentation.");
  Entry("README.TXT 1,024 01-15-95 Read this first");
  End();
  const std::string& expected = test::kWorkedOutput;
  EXPECT_EQ(Output(), expected);
  // The columns the listing's readers rely on.
  EXPECT_EQ(expected.substr(53, 36), "The latest version of the well known");
  EXPECT_EQ(expected.find("202574"), 24u);
}

TEST_F(OutputLines, DirectoryLineByteForByte) {
  WriteDirectoryLine(state_, "C:\\FILES", "GAME.ZIP", "123456", "03-07-95");
  WriteDirectoryLine(state_, "C:", PadName("A.B"), AlignSize("123456789"), "01-01-01");
  const std::string out = Output();
  EXPECT_EQ(out, Lines({"C:\\FILES\\GAME.ZIP       123456 03-07-95 GAME.ZIP    ",
                        "C:\\A.B          23456789 01-01-01 A.B         "}));
  EXPECT_EQ(out.find("\r\n"), 52u);
}

TEST(SplitDescription, TableOfTexts) {
  const std::string a45(45, 'a');
  struct Case {
    std::string text, first, remainder;
  };
  const Case cases[] = {
      // Position 46 is a space: 45 characters, the rest from 47.
      {a45 + " tail", a45, "tail"},
      // A letter at 46: cut at the last space before it, the word moves whole.
      {std::string(40, 'b') + " cdefghij", std::string(40, 'b'), "cdefghij"},
      {"The latest version of the well known archiving utility with many new options",
       "The latest version of the well known", "archiving utility with many new options"},
      // No space in the first 46 characters: cut hard at 45.
      {std::string(50, 'x') + " y", std::string(45, 'x'), "xxxxx y"},
      {std::string(45, 'x') + "y   z", std::string(45, 'x'), "y   z"},
      // Leading spaces go first.
      {"   " + a45 + " tail", a45, "tail"},
      // Nothing after the split space.
      {a45 + " ", a45, ""},
  };
  for (const Case& c : cases) {
    const DescriptionSplit split = SplitDescription(c.text);
    EXPECT_EQ(split.first, c.first) << "text: '" << c.text << "'";
    EXPECT_EQ(split.remainder, c.remainder) << "text: '" << c.text << "'";
    EXPECT_EQ(split.hasRemainder, !c.remainder.empty()) << "text: '" << c.text << "'";
    EXPECT_LE(split.first.size(), 45u) << c.text;
  }
}

TEST_F(OutputLines, ShortTextJoinsOnTheEntryLine) {
  state_.cdRomPath = "E:\\";
  Entry("A.ZIP 1 01-01-95 Nice");
  Continuation("tool");
  Entry("B.ZIP 2 01-01-95 " + std::string(45, 'q'));  // exactly 45: no split
  End();
  EXPECT_EQ(Output(),
            Lines({EntryStart("E:\\", "A.ZIP", "1", "01-01-95") + " Nice tool",
                   EntryStart("E:\\", "B.ZIP", "2", "01-01-95") + " " + std::string(45, 'q')}));
}

TEST_F(OutputLines, LongDescriptionSplitsOnceMoreAtTheNextEntry) {
  state_.cdRomPath = "E:\\";
  const std::string text = Words(40, "word");  // 199 characters
  Entry("A.ZIP 1 01-01-95 " + text);
  Entry("B.ZIP 2 01-01-95 Short");
  End();
  const std::string out = Output();
  // 9 words (44) on the entry line, 9 on a continuation line, the other 22 together.
  EXPECT_EQ(out,
            Lines({EntryStart("E:\\", "A.ZIP", "1", "01-01-95") + " " + Words(9, "word"),
                   ";" + kLinesPrefix + Words(9, "word"), ";" + kLinesPrefix + Words(22, "word"),
                   EntryStart("E:\\", "B.ZIP", "2", "01-01-95") + " Short"}));
}

TEST_F(OutputLines, PlainContinuationForm) {
  state_.options.commentContinuation = false;
  state_.cdRomPath = "E:\\";
  Entry("A.ZIP 1 01-01-95 " + Words(12, "abcd"));  // 59 characters
  End();
  EXPECT_EQ(Output(), Lines({EntryStart("E:\\", "A.ZIP", "1", "01-01-95") + " " + Words(9, "abcd"),
                             "!>" + Words(3, "abcd")}));
}

TEST_F(OutputLines, TextBeforeTheFirstEntry) {
  Continuation("Short heading text");
  Entry("A.ZIP 1 01-01-95 Desc");
  Continuation(Words(12, "abcd"));  // splits: its entry line is closed by it
  Continuation("end");
  End();
  EXPECT_EQ(Output(), Lines({";" + kLinesPrefix + "Short heading text",
                             EntryStart("", "A.ZIP", "1", "01-01-95") + " Desc " + Words(8, "abcd"),
                             ";" + kLinesPrefix + Words(4, "abcd") + " end"}));
}

TEST_F(OutputLines, LongTextBeforeTheFirstEntryGoesOnContinuationLines) {
  Continuation(Words(12, "abcd"));
  Continuation("more");
  Entry("A.ZIP 1 01-01-95 Desc");
  End();
  EXPECT_EQ(Output(), Lines({";" + kLinesPrefix + Words(9, "abcd"),
                             ";" + kLinesPrefix + Words(3, "abcd") + " more",
                             EntryStart("", "A.ZIP", "1", "01-01-95") + " Desc"}));
}

TEST_F(OutputLines, EntryLineStartIsCutAt255) {
  const std::string path = std::string(240, 'P') + "\\";
  state_.cdRomPath = path;
  Entry("A.ZIP 1 01-01-95 Desc");
  End();
  // 241 + 12 + the two separating spaces fill the 255; the description still follows.
  EXPECT_EQ(Output(), Lines({path + "A.ZIP       " + "  " + " Desc"}));
}

TEST_F(OutputLines, DirectoryLineIsCutAt255) {
  WriteDirectoryLine(state_, std::string(250, 'D'), "GAME.ZIP", "1", "01-01-95");
  EXPECT_EQ(Output(), Lines({std::string(250, 'D') + "\\GAME"}));
}

// Joined text longer than the 255 characters the held text keeps: the DOS program
// dropped the excess; here every word reaches the listing.
TEST_F(OutputLines, JoinedTextPast255KeepsEveryWord) {
  const std::string first = Words(47, "abcd");  // 234 characters
  Entry("A.ZIP 1 01-01-95 " + first);
  Continuation(Words(40, "wxyz"));
  Continuation("last");
  End();
  const std::string out = Output();
  std::string words;  // every description word in order, from all lines
  std::istringstream lines(out);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    std::string_view text = line;
    text.remove_prefix(number++ == 0 ? 45 : 33);
    words += std::string(text) + " ";
  }
  EXPECT_EQ(words, first + " " + Words(40, "wxyz") + " last ");
  EXPECT_GT(number, 6);
}

TEST_F(OutputLines, EntryLineAlwaysGetsItsLineEnd) {
  state_.entry.name = "A.ZIP       ";
  state_.entry.size = "       1";
  state_.entry.date = "01-01-95";
  WriteEntryLine(state_);
  FlushPending(state_);
  WriteContinuationLine(state_, "next");
  EXPECT_EQ(Output(),
            Lines({EntryStart("", "A.ZIP", "1", "01-01-95"), ";" + kLinesPrefix + "next"}));
}

TEST_F(OutputLines, ResetClearsWhatIsHeld) {
  Continuation("held text");
  ResetDescriptionState(state_.descriptionState);
  End();
  EXPECT_EQ(Output(), "");
}

}  // namespace
}  // namespace tarno
