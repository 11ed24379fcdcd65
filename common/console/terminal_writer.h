// SPDX-License-Identifier: MIT
#pragma once
// Frames for an xterm-compatible terminal: the changed cells of the screen buffer since
// the last frame, in ECMA-48 sequences with as few bytes as is simple (a full cursor
// position only when the row changes, a column move otherwise, only the colour changes
// that are needed). Code page 437 goes out as its Unicode glyphs, 1-31 and 127 too, so
// no byte of the screen's text ever reaches the terminal as a control code.

#include <array>
#include <cstdint>
#include <string>

#include "common/console/screen_buffer.h"

namespace tarno {

class TerminalWriter {
 public:
  explicit TerminalWriter(bool monochrome = false) : monochrome_(monochrome) {}

  // The bytes that bring the terminal from the last frame to `screen`; empty when
  // nothing changed. The first frame (and the one after Invalidate) clears the
  // terminal and draws every cell that is not blank.
  std::string Frame(const ScreenBuffer& screen);
  // The next frame repaints everything: the terminal's content is no longer known
  // (a child program ran, the size changed, the program screen was switched).
  void Invalidate();

  // For the end of the program: the cursor to a cell, and the colours reset.
  std::string MoveCursor(int column, int row);
  std::string ResetAttributes();

  // Monochrome drawing as an MDA showed the attributes: normal, bright, reverse.
  void SetMonochrome(bool on);
  bool Monochrome() const { return monochrome_; }

 private:
  void Move(std::string& out, int column, int row);
  void SetAttribute(std::string& out, std::uint8_t attr, bool blank);
  void Repaint(std::string& out, const ScreenBuffer& screen);

  bool monochrome_;
  bool valid_ = false;
  std::array<Cell, ScreenBuffer::kColumns * ScreenBuffer::kRows> sent_{};
  int column_ = 0, row_ = 0;  // the terminal's cursor, 0 when not known
  int attr_ = -1;             // the terminal's attribute, -1 when not known
  int cursorShown_ = -1;      // -1 not known, 0 hidden, 1 shown
  int cursorStyle_ = -1;      // the DECSCUSR style last sent
  int bells_ = 0;
};

// How a cell looks: blanks (space, 0) differ only by their background; blink is not shown.
Cell Appearance(const Cell& cell);
// The SGR parameters that change the terminal from attribute `from` (-1: not known)
// to `to`, without the CSI and the final "m"; empty when nothing changes.
std::string SgrChange(int from, std::uint8_t to, bool monochrome);

}  // namespace tarno
