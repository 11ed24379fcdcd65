// SPDX-License-Identifier: MIT
#include "converter/area_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/converter_fixture.h"

namespace tarno {
namespace {

using test::AllAttributes;
using test::Cells;

// Checks how a text is centred in a field of fixed width and how the area prompts repeat until an
// entry is accepted. The fixture tests queue all their keys before calling a prompt, then look at
// the state, the screen and how often each question was asked. A snapshot queued among the keys
// keeps the screen as it was at that point of the dialogue.
TEST(CentreIntoField, PlacesTheTextAroundTheCentre) {
  const struct {
    int length, cells, centre, first;  // first: position of the first character, from 0
  } cases[] = {
      {21, 21, 11, 0}, {20, 21, 11, 1}, {19, 21, 11, 1}, {2, 21, 11, 10}, {1, 21, 11, 10},
      {56, 56, 28, 0}, {55, 56, 28, 0}, {54, 56, 28, 1}, {1, 56, 28, 27}, {0, 21, 11, 0},
  };
  for (const auto& c : cases) {
    std::string field(std::size_t(c.cells), ' ');
    const std::string text(std::size_t(c.length), 'x');
    CentreIntoField(text, field, c.cells, c.centre);
    std::string expected(std::size_t(c.cells), ' ');
    // The rows with text follow first = centre - (length + 1) / 2 in whole numbers: 20 characters
    // around 11 start at 11 - 10 = 1. For the empty text the position has no effect.
    expected.replace(std::size_t(c.first), text.size(), text);
    EXPECT_EQ(field, expected) << "length " << c.length << " in " << c.cells;
  }
}

TEST(CentreIntoField, KeepsTheTextAsTyped) {
  std::string field(21, ' ');
  CentreIntoField("Mixed \x84 Case", field, 21, 11);
  EXPECT_EQ(field, "     Mixed \x84 Case    ");
}

class AreaPrompts : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    ConverterProgramTest::SetUp();
    StartConverter(converter, {});
  }
};

TEST_F(AreaPrompts, EmptyEntryIsAcceptedAndDescribeNo) {
  // The return enters an empty text, y accepts it and n declines to describe the area.
  keys.Type("\ryn");
  PromptAreaDescription(converter);
  EXPECT_EQ(state().areaDescription, std::string(21, ' '));
  EXPECT_FALSE(state().describeArea);
  EXPECT_EQ(TimesAsked("Area Description? : "), 1);
  EXPECT_TRUE(Asked("Is Entry Acceptable? (Y/N) "));
  EXPECT_TRUE(Asked("Describe Area?  Y/N "));
  EXPECT_FALSE(screen().CursorVisible());
  EXPECT_EQ(screen().TextColor(), 10);
}

TEST_F(AreaPrompts, TwentyOneCharactersFillTheFieldTwentyTwoAreRefused) {
  // This entry has 22 characters, one more than the field. It leads straight back to the question
  // without asking whether it is acceptable, so no y or n is queued for it.
  keys.Type("ABCDEFGHIJKLMNOPQRSTUV\r");
  keys.Type("ABCDEFGHIJKLMNOPQRSTU\r");
  // Taken while the prompt waits for the acceptance answer, after the second entry has been drawn
  // in the field.
  keys.Snapshot();
  keys.Type("qy");  // q is ignored
  // The y before this one accepted the entry; this one answers the question about describing the
  // area.
  keys.Type("y");
  PromptAreaDescription(converter);
  EXPECT_EQ(TimesAsked("Area Description? : "), 2);
  EXPECT_EQ(state().areaDescription, "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_TRUE(state().describeArea);
  const ScreenBuffer& asking = keys.snapshots.at(0);
  EXPECT_EQ(Cells(asking, 52, 4, 21), "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_TRUE(AllAttributes(asking, 52, 4, 21, 0x0E));
  EXPECT_EQ(asking.RowUtf8(12), "Is Entry Acceptable? (Y/N)");
  EXPECT_TRUE(asking.CursorVisible());
}

TEST_F(AreaPrompts, DescriptionLinesRefuseFiftySevenAndBlankOnNo) {
  const std::string full(56, 'w');
  keys.Type(std::string(57, 'v') + "\r");  // refused
  keys.Type(full + "\r");
  keys.Type("n");  // blanks the line and asks again
  keys.Snapshot();
  keys.Type("odd\ry");
  keys.Type("even\ry");
  PromptDescriptionLines(converter);
  // Asked once for the entry of 57 characters, once for the one answered with n and once for
  // "odd".
  EXPECT_EQ(TimesAsked("Description Line #1 "), 3);
  EXPECT_EQ(TimesAsked("Description Line #2 "), 1);
  const ScreenBuffer& blanked = keys.snapshots.at(0);
  EXPECT_EQ(Cells(blanked, 4, 6, 56), std::string(56, ' '));
  // An odd length leaves one blank more on the right, an even one is centred.
  EXPECT_EQ(state().descriptionLine1, std::string(26, ' ') + "odd" + std::string(27, ' '));
  EXPECT_EQ(state().descriptionLine2, std::string(26, ' ') + "even" + std::string(26, ' '));
  EXPECT_EQ(Cells(screen(), 4, 6, 56), state().descriptionLine1);
  EXPECT_EQ(Cells(screen(), 4, 7, 56), state().descriptionLine2);
  EXPECT_TRUE(AllAttributes(screen(), 4, 7, 56, 0x0E));
  EXPECT_FALSE(screen().CursorVisible());
}

}  // namespace
}  // namespace tarno
