// SPDX-License-Identifier: MIT
// The DOS buffered line input, edited key by key on the screen buffer.
#include <string>

#include "common/console/console.h"

namespace tarno {
namespace {

constexpr std::size_t kLongestEntry = 126;  // the DOS input buffer held 127 with the CR

constexpr int kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlS = 19, kLineFeed = 10;

// Takes one echoed character off the screen: back one cell (to column 80 of the row
// above after a wrap), blank it in the current colours, cursor there. A direct cell
// store, so a blank in the last cell never scrolls.
void EraseOne(ScreenBuffer& screen) {
  int column = screen.CursorColumn() - 1, row = screen.CursorRow();
  if (column < 1) {
    if (row == 1) return;
    column = ScreenBuffer::kColumns;
    --row;
  }
  screen.PutCells(column - 1, row - 1, screen.CurrentAttribute(), " ");
  screen.GotoXY(column, row);
}

}  // namespace

bool Console::ReadLine(BoundedText& text) {
  std::string entry;
  auto take = [&](char c) {
    if (entry.size() >= kLongestEntry) return;
    entry.push_back(c);
    screen_.Write(c);
  };
  auto finish = [&](bool ended) {
    text.Assign(entry);
    if (ended) {
      previousEntry_ = entry;
      screen_.EndLine();
      backend_.Present(screen_, false);
    }
    return ended;
  };

  if (keys_.LineOriented()) {
    // A whole line from a script or a pipe, shown as if typed; control codes in it
    // are dropped as the line input ignores control keys.
    Flush(true);
    auto line = StopRequested() ? std::nullopt : keys_.ReadWholeLine();
    if (!line) return finish(false);
    for (char c : *line)
      if (static_cast<unsigned char>(c) >= 32) take(c);
    return finish(true);
  }

  for (;;) {
    Flush(true);
    backend_.HoldInputWhileHidden();
    if (StopRequested()) return finish(false);
    const int key = keys_.ReadKey();
    if (key == kEndOfInput || StopRequested()) return finish(false);
    switch (key) {
      case kKeyEnter:
      case kLineFeed:  // a script's "\n"; the terminal's decoder already gives Enter
        return finish(true);
      case kKeyBackspace:
      case kCtrlS:
        if (!entry.empty()) {
          entry.pop_back();
          EraseOne(screen_);
        }
        break;
      case kKeyEscape:
      case kCtrlA:
        while (!entry.empty()) {
          entry.pop_back();
          EraseOne(screen_);
        }
        break;
      case kCtrlD:
        if (previousEntry_.size() > entry.size()) take(previousEntry_[entry.size()]);
        break;
      case kCtrlF:
        while (previousEntry_.size() > entry.size() && entry.size() < kLongestEntry)
          take(previousEntry_[entry.size()]);
        break;
      default:
        if (key >= 32 && key <= 255) take(static_cast<char>(key));
        break;  // other control keys and the extended keys do nothing
    }
  }
}

}  // namespace tarno
