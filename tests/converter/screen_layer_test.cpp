// SPDX-License-Identifier: MIT
#include "converter/screen_layer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/converter_fixture.h"
#include "support/listing_text.h"

namespace tarno {
namespace {

using test::AllAttributes;
using test::Cells;
using test::Repeat;

// Checks what the converter puts on its screen, cell by cell, as code page 437 bytes and colour
// attributes. The screen tests first call Start, which starts the converter with the given
// parameters and draws the title, and then a drawing or prompting function; those with a template
// write it before Start. State that the drawing reads, such as the path names, is set by hand
// between the two.
class ScreenLayer : public test::ConverterProgramTest {
 protected:
  void Start(const std::vector<std::string>& parameters = {}) {
    StartConverter(converter, parameters);
    DrawConverterTitle(converter);
  }
};

TEST_F(ScreenLayer, FrameWithoutTemplateDrawsTheAreaBox) {
  Start();
  DrawScreenFrame(converter);
  const ScreenBuffer& s = screen();
  EXPECT_EQ(s.RowText(2), Repeat(' ', 80));
  // The small single-line box spans columns 50 to 74 and joins the large double-line box, which
  // ends at column 62: 1 + 48 blanks + 1 + 11 lines put the \xD2 joint of row 5 there.
  EXPECT_EQ(Cells(s, 1, 3, 74), Repeat(' ', 49) + "\xDA" + Repeat('\xC4', 23) + "\xBF");
  EXPECT_EQ(Cells(s, 1, 4, 74), "\xC9" + Repeat('\xCD', 48) + "\xB5" + Repeat(' ', 23) + "\xB3");
  EXPECT_EQ(Cells(s, 1, 5, 74), "\xBA" + Repeat(' ', 48) + "\xC0" + Repeat('\xC4', 11) + "\xD2" +
                                    Repeat('\xC4', 11) + "\xD9");
  for (int row = 6; row <= 8; ++row)
    EXPECT_EQ(Cells(s, 1, row, 63), "\xBA" + Repeat(' ', 60) + "\xBA ") << row;
  EXPECT_EQ(Cells(s, 1, 9, 62), "\xC8" + Repeat('\xCD', 60) + "\xBC");
  EXPECT_TRUE(AllAttributes(s, 1, 4, 74, 0x02));
  EXPECT_EQ(Cells(s, 1, 15, 20), "BBS Source Listing  ");
  EXPECT_TRUE(AllAttributes(s, 1, 15, 20, 0x0A));
  // An attribute holds the background in its high digit and the text colour in its low one, so
  // 0x7A is light green on light grey. Label, field and remainder take 20 + 40 + 20 columns.
  EXPECT_TRUE(AllAttributes(s, 21, 15, 40, 0x7A));
  EXPECT_TRUE(AllAttributes(s, 61, 15, 20, 0x07));
  EXPECT_EQ(Cells(s, 1, 17, 20), "Output DIR Listing  ");
  EXPECT_TRUE(AllAttributes(s, 21, 17, 40, 0x7A));
  EXPECT_EQ(s.RowUtf8(19), "") << "the interactive run draws the path label itself";
}

TEST_F(ScreenLayer, FrameInDirectoryModeHasItsOwnLabels) {
  Start({"/D"});
  DrawScreenFrame(converter);
  EXPECT_EQ(Cells(screen(), 1, 15, 20), "DOS Directory Path  ");
  EXPECT_EQ(Cells(screen(), 1, 17, 20), "Output DIR Listing  ");
  EXPECT_EQ(Cells(screen(), 1, 19, 20), "Processing File(s)  ");
  EXPECT_TRUE(AllAttributes(screen(), 21, 19, 30, 0x7A));
  EXPECT_TRUE(AllAttributes(screen(), 51, 19, 30, 0x07));
}

TEST_F(ScreenLayer, TemplateViewShowsEightLinesAndWrapsLongOnes) {
  // Eight lines fill nine rows here, since the 85 characters take one row of 80 and one of 5:
  // three lines read, then the last one five times more.
  dir.Write("TARNOHDR.DAT", "one\r\n" + Repeat('L', 85) + "\r\nthree\r\n");
  Start();
  DrawScreenFrame(converter);
  const ScreenBuffer& s = screen();
  EXPECT_EQ(s.RowUtf8(2), "one");
  EXPECT_EQ(s.RowUtf8(3), Repeat('L', 80));
  EXPECT_EQ(s.RowUtf8(4), Repeat('L', 5));
  // A short template shows its last line again in the remaining rows.
  for (int row = 5; row <= 10; ++row) EXPECT_EQ(s.RowUtf8(row), "three") << row;
  EXPECT_EQ(Cells(s, 1, 15, 20), "BBS Source Listing  ") << "labels stay where they are";
  EXPECT_FALSE(state().headerTemplate.IsOpen());
}

TEST_F(ScreenLayer, EmptyTemplateShowsEmptyRows) {
  dir.Write("TARNOHDR.DAT", "");
  Start();
  // With no line to read, text left in sourceLine must not show up in the template's rows.
  state().sourceLine = "left over";
  DrawScreenFrame(converter);
  for (int row = 2; row <= 9; ++row) EXPECT_EQ(screen().RowUtf8(row), "") << row;
}

TEST_F(ScreenLayer, TemplateGoneSinceStartUpIsFatal) {
  dir.Write("TARNOHDR.DAT", "x\r\n");
  Start();
  // Closed as well as deleted, so that the frame has to open the template by name again.
  state().headerTemplate.Close();
  ASSERT_EQ(unlink("TARNOHDR.DAT"), 0);
  try {
    DrawScreenFrame(converter);
    ADD_FAILURE() << "returned";
  } catch (const ProgramHalt& halt) {
    EXPECT_EQ(halt.exitCode, 2);
  }
  EXPECT_EQ(screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
}

TEST_F(ScreenLayer, DimmedFieldsShowTheLongNameInFull) {
  Start();
  // These 45 characters are more than the 40 columns of the field, so the dimmed name runs on to
  // column 65.
  state().sourceListingName = "D:\\A\\VERY\\LONG\\PATH\\TO\\THE\\SOURCE\\LISTING.TXT";
  state().outputListingName = "OUT.LST";
  state().cdRomPath = "D:\\";
  DimPathFields(converter);
  const std::string& name = state().sourceListingName.Str();
  EXPECT_EQ(Cells(screen(), 21, 15, int(name.size())), name);
  EXPECT_TRUE(AllAttributes(screen(), 21, 15, int(name.size()), 0x78));
  EXPECT_TRUE(AllAttributes(screen(), 21, 21, 30, 0x78));
  // The colours left set after the call count too, as later output uses them; DimDirectoryFields
  // leaves a different text colour.
  EXPECT_EQ(screen().TextColor(), 8);
  EXPECT_EQ(screen().TextBackground(), 0);

  DimDirectoryFields(converter);
  EXPECT_TRUE(AllAttributes(screen(), 21, 19, 30, 0x78));
  EXPECT_EQ(screen().TextColor(), 1);
}

// The progress field's text is name, size column and date column as they stand, at
// the widths the pass gives them and at any others.
TEST(EntryFieldText, TheThreeFieldsAsTheyStand) {
  // The last case adds up to 12 + 9 + 9 = 30 characters, the width of the progress field in the
  // frame.
  const struct {
    const char* name;
    const char* size;
    const char* date;
  } cases[] = {
      {"GAME    .ZIP", "   12345 ", "01-02-95 "},  // as the pass sets them
      {"GAME    .ZIP", "   12345 ", "1-2-95"},     // a short date
      {"GAME    .ZIP", "   12345 ", ""},
      {"A.ZIP", " 7", "01-02-95"},  // any other widths
      {"", "", ""},
      {"ABCDEFGH.ZIP", "123456789", "12-31-99X"},  // every field full
  };
  for (const auto& c : cases) {
    ListingEntry entry;
    entry.name = c.name;
    entry.sizeColumn = c.size;
    entry.dateColumn = c.date;
    char field[kProcessingFieldWidth];
    const std::size_t length = EntryFieldText(entry, field);
    EXPECT_EQ(std::string(field, length), std::string(c.name) + c.size + c.date) << c.name;
  }
}

TEST_F(ScreenLayer, PromptEntryDrawsLabelAndFieldAndEchoes) {
  Start();
  // The backspace takes back the b, so the entry is az.
  keys.Type("ab\x08z\r");
  BoundedText text(255);
  PromptEntry(converter, "Output DIR Listing  ", 40, text);
  EXPECT_EQ(text, "az");
  EXPECT_EQ(Cells(screen(), 1, 12, 22), "Output DIR Listing  az");
  EXPECT_TRUE(AllAttributes(screen(), 1, 12, 20, 0x0A));
  // Only the two typed cells change to 0x71; the other 38 of the 40 keep the colour of the empty
  // field.
  EXPECT_TRUE(AllAttributes(screen(), 21, 12, 2, 0x71));
  EXPECT_TRUE(AllAttributes(screen(), 23, 12, 38, 0x7A));
  EXPECT_TRUE(screen().CursorVisible());
  EXPECT_EQ(screen().TextColor(), 10);
  EXPECT_EQ(screen().TextBackground(), 0);
}

TEST_F(ScreenLayer, AskYesNoTakesOnlyYOrN) {
  Start();
  // The letter a, the digit, the blank and Esc are passed over, and the small y comes back as a
  // capital. The extended key before N is skipped in the same way. After that the keys have run
  // out: kAnswerNo then gives N, and the plain call halts the program.
  keys.Type(
      "a1 \x1b"
      "y");
  keys.Press(kExtendedKey + 72);
  keys.Type("N");
  EXPECT_EQ(AskYesNo(converter), 'Y');
  EXPECT_EQ(AskYesNo(converter), 'N');
  EXPECT_EQ(AskYesNo(converter, AtEndOfInput::kAnswerNo), 'N');
  EXPECT_THROW(AskYesNo(converter), ProgramHalt);
}

}  // namespace
}  // namespace tarno
