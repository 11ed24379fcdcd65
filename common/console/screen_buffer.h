// SPDX-License-Identifier: MIT
#pragma once
// The 80 x 25 text screen as cells of a code page 437 character and an attribute
// (foreground + 16 x background), with the cursor and the current colours. Every
// console operation changes only this buffer; it is the truth that tests read and
// that the terminal writer draws.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t attr = 7;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenBuffer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenBuffer();

  // Cursor, 1-based: column 1-80, row 1-25 (values outside are clamped).
  void GotoXY(int column, int row);
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }

  void SetTextColor(int colour);       // 0-15
  void SetTextBackground(int colour);  // 0-7
  int TextColor() const { return foreground_; }
  int TextBackground() const { return background_; }
  std::uint8_t CurrentAttribute() const { return std::uint8_t(foreground_ + 16 * background_); }

  // Blanks in the current colours, cursor home.
  void ClearScreen();
  // Blanks in the current colours from the cursor to column 80; the cursor stays.
  void ClearToEndOfRow();

  // Teletype writes at the cursor in the current colours: column 80 wraps to the next
  // row, below row 25 the screen scrolls up one row (the new row blank in the current
  // colours). CR goes to column 1, LF down one row, BS one column left, BEL (7) rings
  // the bell and shows nothing; every other code shows as its glyph.
  void Write(char c);
  void Write(std::string_view text);
  void WriteRepeated(char c, int count);
  // A line end (CR LF): column 1 of the next row.
  void EndLine();
  void WriteLine(std::string_view text) {
    Write(text);
    EndLine();
  }

  // Direct cell write, 0-based column and row: at most 80 cells from row*80+column on,
  // running on into the next row, cut at the end of the screen; no cursor move, no
  // scroll, control codes stored as they are, the current colours unused.
  void PutCells(int column, int row, std::uint8_t attribute, std::string_view text);

  // Cursor shape as the video BIOS sets it: start and end scan line; a start with
  // bit 5 set (0x20) hides the cursor.
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  std::uint8_t CursorStart() const { return cursorStart_; }
  std::uint8_t CursorEnd() const { return cursorEnd_; }
  bool CursorVisible() const { return (cursorStart_ & 0x20) == 0; }

  // Bells rung since the buffer was made (the terminal writer sounds each once).
  int BellCount() const { return bells_; }

  // Reading back, 1-based.
  const Cell& At(int column, int row) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
  unsigned char CharAt(int column, int row) const { return At(column, row).ch; }
  std::uint8_t AttrAt(int column, int row) const { return At(column, row).attr; }
  // The 80 code page 437 characters of a row.
  std::string RowText(int row) const;
  // The same as UTF-8 with trailing blanks removed.
  std::string RowUtf8(int row) const;
  // The whole screen for tests and the headless record: 25 lines of UTF-8, each row's
  // text with trailing blanks removed (with_bars: every row padded to 80 and ended by "|").
  std::string Dump(bool with_bars = false) const;
  // One row's attributes as hex digit pairs, e.g. "1F1F...", for attribute assertions.
  std::string RowAttributes(int row) const;

  const std::array<Cell, kColumns * kRows>& Cells() const { return cells_; }
  // Grows every time a cell, the cursor or its shape changes (for the frame writer).
  std::uint64_t Version() const { return version_; }

 private:
  void Advance();
  void LineFeed();
  void ScrollUp();

  std::array<Cell, kColumns * kRows> cells_;
  int column_ = 1, row_ = 1;
  int foreground_ = 7, background_ = 0;
  std::uint8_t cursorStart_ = 6, cursorEnd_ = 7;
  int bells_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace tarno
