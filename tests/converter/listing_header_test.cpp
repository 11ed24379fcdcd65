// SPDX-License-Identifier: MIT
#include "converter/listing_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"
#include "support/listing_text.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::BlankHeaderBox;
using test::HeaderBox;
using test::Lines;

// Each test works in a scratch directory of its own, which is the current directory
// where the template is looked for.
class ListingHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // This has to come before Create below, which takes a bare file name and so puts OUT.LST into
    // the current directory.
    std::filesystem::current_path(dir_.Path());
    // The fields are kept padded to their full width, 21 for the area and 56 for each description
    // line, since the box is laid out in fixed columns.
    state().areaDescription = std::string(21, ' ');
    state().descriptionLine1 = std::string(56, ' ');
    state().descriptionLine2 = std::string(56, ' ');
    ASSERT_EQ(state().outputListing.Create("OUT.LST"), 0);
  }
  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time dir_ goes away.
  void TearDown() override { std::filesystem::current_path(previous_); }

  ConverterState& state() { return converter_.state; }

  void WriteTemplate(const std::string& bytes) { dir_.Write("TARNOHDR.DAT", bytes); }
  // Closes the listing before reading it back. Nothing more can be written after this call until
  // Create opens the file again.
  std::string Output() {
    state().outputListing.Close();
    return dir_.Read("OUT.LST");
  }

  // Members are destroyed in reverse order, so converter_ and the files it holds open go before
  // the directory they lie in.
  test::ScratchDirectory dir_;
  std::filesystem::path previous_;
  ConsoleBackend backend_;
  ScriptedKeyboard keys_;
  FakeClock clock_;
  // Built from the three members above and used in turn by converter_, so the order of declaration
  // must stay.
  Console console_{backend_, keys_, clock_};
  Converter converter_{console_};
};

TEST_F(ListingHeader, BoxWithBlankFields) {
  WriteListingHeader(converter_);
  const std::string out = Output();
  EXPECT_EQ(out, BlankHeaderBox());
  std::vector<std::size_t> lengths;
  std::istringstream lines(out);
  // getline splits at the LF and leaves the CR on the line, hence the 1 taken off.
  for (std::string line; std::getline(lines, line);) lengths.push_back(line.size() - 1);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{75, 75, 75, 63, 63, 63, 63, 1}));
}

TEST_F(ListingHeader, BoxWithFilledFields) {
  const std::string area = "ABCDEFGHIJKLMNOPQRSTU";  // 21: columns 53 to 73
  // 20 characters and 36 blanks fill the 56 columns.
  const std::string one = "  Centred first line" + std::string(36, ' ');
  const std::string two(56, 'z');
  state().areaDescription = area;
  state().descriptionLine1 = one;
  state().descriptionLine2 = two;
  WriteHeaderBox(state());
  const std::string out = Output();
  EXPECT_EQ(out, HeaderBox(area, one, two));
  const std::size_t line2 = out.find("\r\n") + 2;
  // Offset 50 holds a frame byte and a blank, which puts the area at offset 52, column 53. With
  // its 21 characters and the blank and frame behind it, that makes 25.
  EXPECT_EQ(out.substr(line2 + 50, 25), "\xB5 " + area + " \xB3");
}

TEST_F(ListingHeader, TemplateCopies) {
  const std::string long_line(300, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A template shorter than eight lines repeats the last line read, and one without lines gives
  // eight blank ones. A line of 300 characters loses its last 45; they do not turn up as a line of
  // their own.
  const Case cases[] = {
      {"eight lines",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"ten lines",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"three lines", "a\r\nb\r\nc\r\n", {"a", "b", "c", "c", "c", "c", "c", "c"}},
      {"no line at all", "", {"", "", "", "", "", "", "", ""}},
      {"Ctrl-Z first",
       "\x1A"
       "after\r\n",
       {"", "", "", "", "", "", "", ""}},
      {"copied as read",
       "  | x\t\xC4\xB3 lower\r\nlast without end",
       {"  | x\t\xC4\xB3 lower", "last without end", "last without end", "last without end",
        "last without end", "last without end", "last without end", "last without end"}},
      {"cut at 255",
       long_line + "\r\nnext\r\n",
       {long_line.substr(0, 255), "next", "next", "next", "next", "next", "next", "next"}},
  };
  for (const Case& c : cases) {
    WriteTemplate(c.bytes);
    state().headerTemplatePresent = true;
    // The templates without a line must give blank lines and not this text, so the copy may not
    // rely on what sourceLine held before.
    state().sourceLine = "left over from an earlier run";
    state().outputListing.Close();
    // Creating the file anew empties it, so no case sees the output of the one before.
    ASSERT_EQ(state().outputListing.Create("OUT.LST"), 0);
    WriteListingHeader(converter_);
    EXPECT_EQ(Output(), Lines(c.lines)) << c.what;
    EXPECT_FALSE(state().headerTemplate.IsOpen()) << c.what;
  }
}

TEST_F(ListingHeader, TemplateThatWasOpenAtStartIsReadFromItsFirstLine) {
  WriteTemplate("one\r\ntwo\r\n");
  ASSERT_EQ(state().headerTemplate.OpenRead("TARNOHDR.DAT"), 0);
  std::string skipped;
  // Moves the open file on to its second line. The copy must go back to the start, or "one" would
  // be missing from the output.
  state().headerTemplate.ReadLine(skipped);
  state().headerTemplatePresent = true;
  WriteListingHeader(converter_);
  EXPECT_EQ(Output(), Lines({"one", "two", "two", "two", "two", "two", "two", "two"}));
}

TEST_F(ListingHeader, TemplateOnTheScreenToo) {
  WriteTemplate("first\r\nsecond\r\n");
  console_.GotoXY(1, 2);
  // Called directly, without headerTemplatePresent; true sends the lines to the screen as well,
  // from the cursor position down.
  CopyHeaderTemplate(converter_, true);
  EXPECT_EQ(console_.Screen().RowUtf8(2), "first");
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(console_.Screen().RowUtf8(row), "second") << row;
  // Eight lines from row 2 end on row 9, and the last line end moves the cursor to row 10.
  EXPECT_EQ(console_.Screen().CursorRow(), 10);
  EXPECT_EQ(Output(),
            Lines({"first", "second", "second", "second", "second", "second", "second", "second"}));
}

TEST_F(ListingHeader, TemplateAbsentUsesTheBoxEvenWhenTheFileExists) {
  WriteTemplate("created later\r\n");
  // The flag alone decides between template and box; the file on disk is not looked for at this
  // point.
  state().headerTemplatePresent = false;
  WriteListingHeader(converter_);
  EXPECT_EQ(Output(), BlankHeaderBox());
}

TEST_F(ListingHeader, TemplateGoneSinceStartIsFatal) {
  // The flag promises a template that was never written here, so opening it fails in the middle of
  // the header.
  state().headerTemplatePresent = true;
  try {
    WriteListingHeader(converter_);
    // Reached only if the call returns normally; without it the test would miss a halt that never
    // came.
    FAIL() << "no halt";
  } catch (const ProgramHalt& halt) {
    EXPECT_EQ(halt.exitCode, 2);
  }
  EXPECT_EQ(console_.Screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
  // The halt also closes the listing that SetUp had opened, although the header was never
  // finished.
  EXPECT_FALSE(state().outputListing.IsOpen());
}

}  // namespace
}  // namespace tarno
