// SPDX-License-Identifier: MIT
#include "common/console/terminal_writer.h"

#include <algorithm>

#include "common/console/colours.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

constexpr int kColumns = ScreenBuffer::kColumns;
constexpr int kRows = ScreenBuffer::kRows;

// The PC colour order (blue before red) against the ANSI order.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendGlyph(std::string& out, unsigned char c) {
  if (c >= 32 && c < 127) {
    out.push_back(static_cast<char>(c));
    return;
  }
  AppendUtf8(out, Cp437ToUnicode(c));
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

bool Bright(int attr) { return (attr & 0x08) != 0; }
bool Reverse(int attr) { return (attr & 0x70) != 0; }

// The cursor shape as DECSCUSR: a blinking underline for the usual one- or two-line
// shapes, a blinking block for a tall one.
int CursorStyle(const ScreenBuffer& screen) {
  const int start = screen.CursorStart() & 0x1F, end = screen.CursorEnd() & 0x1F;
  return end - start >= 4 ? 1 : 3;
}

}  // namespace

// The blink bit (0x80) is not shown: the cell shows steady.
Cell Appearance(const Cell& cell) {
  if (cell.ch == ' ' || cell.ch == 0) return Cell{' ', std::uint8_t(cell.attr & 0x70)};
  return Cell{cell.ch, std::uint8_t(cell.attr & 0x7F)};
}

std::string SgrChange(int from, std::uint8_t to, bool monochrome) {
  std::string p;
  auto add = [&](int n) {
    if (!p.empty()) p += ';';
    AppendNumber(p, n);
  };
  if (monochrome) {
    if (from < 0) {
      add(0);
      if (Bright(to)) add(1);
      if (Reverse(to)) add(7);
      return p;
    }
    if (Bright(from) != Bright(to)) add(Bright(to) ? 1 : 22);
    if (Reverse(from) != Reverse(to)) add(Reverse(to) ? 7 : 27);
    return p;
  }
  const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
  if (from < 0 || (from & 0x0F) != fg) add(fg < 8 ? 30 + kAnsi[fg] : 90 + kAnsi[fg - 8]);
  if (from < 0 || ((from >> 4) & 0x07) != bg) add(40 + kAnsi[bg]);
  return p;
}

void TerminalWriter::SetMonochrome(bool on) {
  if (on == monochrome_) return;
  monochrome_ = on;
  Invalidate();
}

void TerminalWriter::Invalidate() {
  valid_ = false;
  column_ = row_ = 0;
  attr_ = -1;
  cursorShown_ = -1;
  cursorStyle_ = -1;
}

void TerminalWriter::SetAttribute(std::string& out, std::uint8_t attr, bool blank) {
  if ((attr_ & 0x7F) == (attr & 0x7F)) return;
  // A blank shows only its background: keep the foreground that is there.
  if (blank && attr_ >= 0 && !monochrome_ && ((attr_ ^ attr) & 0x70) == 0) return;
  if (blank && attr_ >= 0 && monochrome_ && Reverse(attr_) == Reverse(attr)) return;
  const std::string p = SgrChange(attr_, attr, monochrome_);
  attr_ = attr;
  if (p.empty()) return;
  out += "\x1b[";
  out += p;
  out += 'm';
}

void TerminalWriter::Move(std::string& out, int column, int row) {
  if (column == column_ && row == row_) return;
  out += "\x1b[";
  if (row == row_ && row_ != 0) {
    if (column != 1) AppendNumber(out, column);
    out += 'G';
  } else {
    if (row != 1 || column != 1) AppendNumber(out, row);
    if (column != 1) {
      out += ';';
      AppendNumber(out, column);
    }
    out += 'H';
  }
  column_ = column;
  row_ = row;
}

std::string TerminalWriter::MoveCursor(int column, int row) {
  std::string out;
  Move(out, column, row);
  return out;
}

std::string TerminalWriter::ResetAttributes() {
  attr_ = -1;
  return "\x1b[0m";
}

// Clears the terminal with the most common blank and takes that as sent everywhere.
void TerminalWriter::Repaint(std::string& out, const ScreenBuffer& screen) {
  int count[8] = {};
  for (const Cell& cell : screen.Cells()) {
    const Cell look = Appearance(cell);
    if (look.ch == ' ') ++count[look.attr >> 4];
  }
  const int bg = int(std::max_element(count, count + 8) - count);
  const auto fill = CellAttribute(kLightGrey, bg);
  out += "\x1b[0m";
  attr_ = -1;
  SetAttribute(out, fill, false);
  out += "\x1b[2J";
  sent_.fill(Appearance({' ', fill}));
  column_ = row_ = 0;
  valid_ = true;
}

std::string TerminalWriter::Frame(const ScreenBuffer& screen) {
  std::string out;
  const bool visible = screen.CursorVisible();
  if (!visible && cursorShown_ != 0) {
    out += "\x1b[?25l";  // hidden before drawing, so it does not run over the screen
    cursorShown_ = 0;
  }
  if (!valid_) Repaint(out, screen);

  const auto& cells = screen.Cells();
  for (int row = 1; row <= kRows; ++row) {
    const int base = (row - 1) * kColumns;
    for (int column = 1; column <= kColumns; ++column) {
      const Cell look = Appearance(cells[base + column - 1]);
      if (look == sent_[base + column - 1]) continue;
      // A short gap of plain cells on the same row costs less sent again than a move.
      if (row_ == row && column_ > 0 && column_ < column && column - column_ <= 4 && attr_ >= 0) {
        bool cheap = true;
        for (int c = column_; c < column && cheap; ++c) {
          const Cell& gap = cells[base + c - 1];
          const Cell drawn = Appearance({gap.ch, std::uint8_t(attr_)});
          cheap = gap.ch >= 32 && gap.ch < 127 && drawn == Appearance(gap);
        }
        if (cheap) {
          for (int c = column_; c < column; ++c) AppendGlyph(out, cells[base + c - 1].ch);
          column_ = column;
        }
      }
      Move(out, column, row);
      SetAttribute(out, cells[base + column - 1].attr, look.ch == ' ');
      AppendGlyph(out, look.ch);
      sent_[base + column - 1] = look;
      // After column 80 the terminal holds a pending wrap: its cursor is not known.
      column_ = column == kColumns ? 0 : column + 1;
      if (column_ == 0) row_ = 0;
    }
  }

  if (visible) {
    Move(out, screen.CursorColumn(), screen.CursorRow());
    const int style = CursorStyle(screen);
    if (style != cursorStyle_) {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
      cursorStyle_ = style;
    }
    if (cursorShown_ != 1) {
      out += "\x1b[?25h";
      cursorShown_ = 1;
    }
  }
  const int bells = screen.BellCount() - bells_;
  if (bells > 0) out.append(std::size_t(std::min(bells, 3)), '\a');
  bells_ = screen.BellCount();
  return out;
}

}  // namespace tarno
