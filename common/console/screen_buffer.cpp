// SPDX-License-Identifier: MIT
#include "common/console/screen_buffer.h"

#include <algorithm>

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"

namespace tarno {

ScreenBuffer::ScreenBuffer() { cells_.fill(Cell{}); }

void ScreenBuffer::GotoXY(int column, int row) {
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, kRows);
  ++version_;
}

// Only the low bits count, as the CRT unit masked them (no blink bit here).
void ScreenBuffer::SetTextColor(int colour) { foreground_ = colour & 15; }
// Three bits keep the attribute at most 15 + 16 * 7 = 127; colour 9 becomes 1.
void ScreenBuffer::SetTextBackground(int colour) { background_ = colour & 7; }

void ScreenBuffer::ClearScreen() {
  cells_.fill(Cell{' ', CurrentAttribute()});
  column_ = 1;
  row_ = 1;
  ++version_;
}

void ScreenBuffer::ClearToEndOfRow() {
  const Cell blank{' ', CurrentAttribute()};
  // Index of the row's first cell: at row 3, column 11 it is 160, and cells 170 to 239 are
  // blanked.
  const int start = (row_ - 1) * kColumns;
  std::fill(cells_.begin() + start + column_ - 1, cells_.begin() + start + kColumns, blank);
  ++version_;
}

// Leaves the cursor and version_ alone; Write, which gets here through LineFeed, counts the
// change. The forward move suits the overlap because the destination lies before the source.
void ScreenBuffer::ScrollUp() {
  std::move(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', CurrentAttribute()});
}

// The column is kept, so a bare LF goes straight down; on row 25 the text moves up and the cursor
// stays.
void ScreenBuffer::LineFeed() {
  if (row_ == kRows)
    ScrollUp();
  else
    ++row_;
}

// The BIOS teletype moves on at once: a character in column 80 puts the cursor on the
// next row, and one in the last cell of the screen scrolls it.
void ScreenBuffer::Advance() {
  if (column_ == kColumns) {
    column_ = 1;
    LineFeed();
  } else {
    ++column_;
  }
}

void ScreenBuffer::Write(char c) {
  switch (static_cast<unsigned char>(c)) {
    // A bell changes no cell, but version_ still grows below, or Present would skip the frame as
    // unchanged.
    case 7: ++bells_; break;
    case 8:
      // Only moves the cursor: the character stays in its cell, and column 1 does not go back to
      // the row above.
      if (column_ > 1) --column_;
      break;
    case 10: LineFeed(); break;
    case 13: column_ = 1; break;
    default:
      // Stored before Advance, which may scroll: a character written at column 80 of row 25 ends
      // up on row 24, with the cursor at column 1 of row 25.
      cells_[(row_ - 1) * kColumns + column_ - 1] =
          Cell{static_cast<unsigned char>(c), CurrentAttribute()};
      Advance();
      break;
  }
  ++version_;
}

void ScreenBuffer::Write(std::string_view text) {
  for (char c : text) Write(c);
}

void ScreenBuffer::WriteRepeated(char c, int count) {
  for (int i = 0; i < count; ++i) Write(c);
}

void ScreenBuffer::EndLine() {
  Write('\r');
  Write('\n');
}

void ScreenBuffer::PutCells(int column, int row, std::uint8_t attribute, std::string_view text) {
  // Negative values must go before the casts below, which would turn them into huge indexes. A
  // column past 79 is not refused: column 85 of row 0 is cell 85, the sixth cell of the next row.
  if (text.empty() || column < 0 || row < 0) return;
  const std::size_t start = std::size_t(row) * kColumns + std::size_t(column);
  if (start >= cells_.size()) return;
  // The smallest limit wins: 30 characters from cell 1990 of the 2000 store only 10.
  const std::size_t count = std::min({text.size(), std::size_t(kColumns), cells_.size() - start});
  for (std::size_t i = 0; i < count; ++i)
    cells_[start + i] = Cell{static_cast<unsigned char>(text[i]), attribute};
  ++version_;
}

void ScreenBuffer::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursorStart_ = start;
  cursorEnd_ = end;
  ++version_;
}

std::string ScreenBuffer::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column)
    text[column - 1] = static_cast<char>(CharAt(column, row));
  return text;
}

std::string ScreenBuffer::RowUtf8(int row) const {
  std::string text = Cp437ToUtf8(RowText(row));
  text.erase(TrimTrailingBlanks(text).size());
  return text;
}

std::string ScreenBuffer::Dump(bool with_bars) const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    if (with_bars) {
      out += Cp437ToUtf8(RowText(row));
      out += '|';
    } else {
      out += RowUtf8(row);
    }
    out += '\n';
  }
  return out;
}

std::string ScreenBuffer::RowAttributes(int row) const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * kColumns);
  for (int column = 1; column <= kColumns; ++column) {
    const std::uint8_t a = AttrAt(column, row);
    // High digit background, low digit foreground: 15 on 1 is 31, written "1F".
    out += kHex[a >> 4];
    out += kHex[a & 15];
  }
  return out;
}

}  // namespace tarno
