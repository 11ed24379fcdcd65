// SPDX-License-Identifier: MIT
#include "common/console/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarno {
namespace {

// Checks the in-memory 80 by 25 PC text screen: each test builds its own ScreenBuffer, drives it
// with writes, cursor moves, clears or PutCells, then reads back cells, rows, cursor and counters.
// Positions are 1-based, except in PutCells, which takes a 0-based column and row. An attribute is
// background times 16 plus text colour. RowUtf8 and Dump() drop trailing blanks, while RowText
// gives all 80 cells.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ScreenBuffer, StartsBlankLightGreyWithTheCursorHome) {
  ScreenBuffer screen;
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.RowAttributes(25), Repeat("07", 80));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.RowText(row), std::string(80, ' '));
  EXPECT_EQ(screen.AttrAt(80, 25), 7);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(ScreenBuffer, WritesInTheCurrentColoursAndWrapsAtColumn80) {
  ScreenBuffer screen;
  screen.SetTextColor(14);
  screen.SetTextBackground(1);
  // A, B and C fill columns 78 to 80 of row 3, D wraps to column 1 of row 4, and the cursor ends
  // at column 2.
  screen.GotoXY(78, 3);
  screen.Write("ABCD");
  EXPECT_EQ(screen.RowUtf8(3), std::string(77, ' ') + "ABC");
  EXPECT_EQ(screen.RowUtf8(4), "D");
  EXPECT_EQ(screen.AttrAt(78, 3), 0x1E);
  EXPECT_EQ(screen.AttrAt(1, 4), 0x1E);
  // A wrap without a scroll leaves the rest of the new row in its old attribute.
  EXPECT_EQ(screen.AttrAt(2, 4), 0x07);
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.CursorRow(), 4);
}

TEST(ScreenBuffer, ALineEndOrAWrapBelowRow25ScrollsWithTheNewRowInTheCurrentColours) {
  ScreenBuffer screen;
  screen.GotoXY(1, 1);
  screen.Write("top");
  screen.GotoXY(1, 25);
  screen.Write("bottom");
  screen.SetTextBackground(2);
  screen.EndLine();
  EXPECT_EQ(screen.RowUtf8(1), "");  // "top" scrolled away
  EXPECT_EQ(screen.RowUtf8(24), "bottom");
  // Background 2 joins the text colour 7 that was not changed, hence 0x27 across the row that
  // scrolled in.
  EXPECT_EQ(screen.RowAttributes(25), Repeat("27", 80));
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);

  // The last cell of the screen scrolls at once, as the BIOS teletype did.
  screen.GotoXY(80, 25);
  screen.Write('X');
  // X was written on row 25, so finding it on row 24 proves that the scroll came with the write
  // itself and not with the next one.
  EXPECT_EQ(screen.CharAt(80, 24), 'X');
  EXPECT_EQ(screen.RowUtf8(25), "");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenBuffer, ControlCodesOfTheTeletype) {
  ScreenBuffer screen;
  screen.GotoXY(5, 2);
  // a and b go to columns 5 and 6, the backspace returns to 6, c replaces b, and CR takes d to
  // column 1.
  screen.Write("ab\bc\rd\x07");
  EXPECT_EQ(screen.RowUtf8(2), "d   ac");
  EXPECT_EQ(screen.BellCount(), 1);  // the bell shows nothing
  EXPECT_EQ(screen.CursorColumn(), 2);
  screen.Write("\n");
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 2);  // LF alone keeps the column
  // Every other control code is a glyph: 1 the smiley, 26 the right arrow.
  screen.Write("\x01\x1a");
  EXPECT_EQ(screen.RowUtf8(3), " \u263A\u2192");
}

TEST(ScreenBuffer, ClearsUseTheCurrentBackground) {
  ScreenBuffer screen;
  screen.Write("xxxxxxxxxx");
  screen.SetTextColor(15);
  screen.SetTextBackground(1);
  screen.GotoXY(4, 1);
  // Clears columns 4 to 80, both included, in 0x1F; columns 1 to 3 keep their text and attribute.
  screen.ClearToEndOfRow();
  EXPECT_EQ(screen.RowUtf8(1), "xxx");
  EXPECT_EQ(screen.AttrAt(3, 1), 0x07);
  EXPECT_EQ(screen.AttrAt(4, 1), 0x1F);
  EXPECT_EQ(screen.AttrAt(80, 1), 0x1F);
  EXPECT_EQ(screen.CursorColumn(), 4);  // the cursor stays

  screen.SetTextBackground(0);
  screen.SetTextColor(10);
  screen.GotoXY(40, 20);
  screen.ClearScreen();
  EXPECT_EQ(screen.Dump(), std::string(25, '\n'));
  EXPECT_EQ(screen.AttrAt(80, 25), 0x0A);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(ScreenBuffer, GotoXYClampsToTheScreen) {
  ScreenBuffer screen;
  // Each coordinate is clamped on its own: column 0 becomes 1 while row 30 becomes 25.
  screen.GotoXY(0, 30);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 25);
  screen.GotoXY(81, -2);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(ScreenBuffer, PutCellsRunsIntoTheNextRowWithoutMovingTheCursorOrObeyingControls) {
  ScreenBuffer screen;
  screen.SetTextColor(14);
  screen.GotoXY(3, 3);
  // From 0-based column 78 of row 4 (screen row 5): two cells there, the rest on row 6.
  screen.PutCells(78, 4, 0x02, std::string("\xC9\xCD\r\n\x07z", 6));
  EXPECT_EQ(screen.CharAt(79, 5), 0xC9);
  EXPECT_EQ(screen.CharAt(80, 5), 0xCD);
  EXPECT_EQ(screen.RowUtf8(6), "\u266A\u25D9\u2022z");  // CR, LF and BEL as their glyphs
  // Row 5 took two of the six bytes, so the other four end in column 4 and column 5 keeps the
  // starting attribute.
  EXPECT_EQ(screen.AttrAt(4, 6), 0x02);
  EXPECT_EQ(screen.AttrAt(5, 6), 0x07);
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.BellCount(), 0);
  EXPECT_EQ(screen.TextColor(), 14);  // the current colours are neither used nor changed
}

TEST(ScreenBuffer, PutCellsTakesAtMost80AndStopsAtTheEndOfTheScreen) {
  ScreenBuffer screen;
  screen.PutCells(0, 10, 0x0E, std::string(100, 'A'));
  // Without the limit of 80, the last 20 of the 100 characters would show on row 12.
  EXPECT_EQ(screen.RowUtf8(11), std::string(80, 'A'));
  EXPECT_EQ(screen.RowUtf8(12), "");

  const std::string before = screen.Dump();
  screen.PutCells(75, 24, 0x0E, "0123456789");  // 5 cells left on the screen, no scroll
  EXPECT_EQ(screen.RowUtf8(25), std::string(75, ' ') + "01234");
  EXPECT_EQ(screen.RowUtf8(11), std::string(80, 'A'));
  screen.PutCells(0, 25, 0x0E, "beyond");  // nothing outside the screen
  screen.PutCells(3, 3, 0x0E, "");         // an empty text writes nothing
  EXPECT_EQ(screen.CharAt(4, 4), ' ');
}

TEST(ScreenBuffer, DumpWithBarsPadsEveryRow) {
  ScreenBuffer screen;
  screen.Write(std::string("\xC9\xCD\xBB", 3));
  const std::string dump = screen.Dump(true);
  const std::string first = dump.substr(0, dump.find('\n'));
  EXPECT_EQ(first, "\u2554\u2550\u2557" + std::string(77, ' ') + "|");
  // Each of the other 24 rows is 80 blanks, a bar and a newline, 82 bytes; the first is longer
  // because its box characters take three bytes each in UTF-8.
  EXPECT_EQ(dump.size(), first.size() + 1 + 24 * 82);
}

TEST(ScreenBuffer, CursorShapeHidesWithBit5) {
  ScreenBuffer screen;
  screen.SetCursorShape(0x20, 0x20);
  EXPECT_FALSE(screen.CursorVisible());
  screen.SetCursorShape(0x0C, 0x0D);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorStart(), 0x0C);
  EXPECT_EQ(screen.CursorEnd(), 0x0D);
}

TEST(ScreenBuffer, VersionGrowsWithEveryChange) {
  ScreenBuffer screen;
  auto v = screen.Version();
  screen.Write('a');
  EXPECT_GT(screen.Version(), v);
  v = screen.Version();
  // A cursor change touches no cell but must still raise the version.
  screen.SetCursorShape(0x20, 0x20);
  EXPECT_GT(screen.Version(), v);
}

}  // namespace
}  // namespace tarno
