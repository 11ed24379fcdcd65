// SPDX-License-Identifier: MIT
#include "server/log_windows.h"

#include <cstddef>
#include <string>

#include "common/console/colours.h"
#include "common/text/bounded_text.h"

namespace tarno {

namespace {

constexpr std::uint8_t kGreyOnBlack = CellAttribute(kLightGrey, kBlack);
constexpr std::uint8_t kGreenOnBlack = CellAttribute(kGreen, kBlack);
constexpr std::uint8_t kYellowOnBlack = CellAttribute(kYellow, kBlack);

// Code page 437 double-line box characters.
constexpr char kTopLeft = '\xC9';
constexpr char kHorizontal = '\xCD';
constexpr char kTopRight = '\xBB';
constexpr char kVertical = '\xBA';
constexpr char kBottomLeft = '\xC8';
constexpr char kBottomRight = '\xBC';

// The activity lines start in column 4; the window's right frame is in column 79.
constexpr int kActivityColumn = 4;

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

std::string InteriorRow(std::string_view inside) {
  std::string row = " ";
  row += kVertical;
  row += FixedField(inside, 76);
  row += kVertical;
  row += ' ';
  return row;
}

std::string BottomBorder() {
  return std::string(" ") + kBottomLeft + Repeated(kHorizontal, 76) + kBottomRight + " ";
}

// The top border of a window: its title in yellow between "[ " and "]", the double
// line running on to the corner in column 78 (0-based).
void DrawTopBorder(Console& console, int row, std::string_view title) {
  console.PutCells(0, row, kGreyOnBlack, " ");
  console.PutCells(1, row, kGreenOnBlack, std::string{kTopLeft, kHorizontal, '[', ' '});
  console.PutCells(5, row, kYellowOnBlack, title);
  const int after = 5 + static_cast<int>(title.size());
  const std::size_t line = static_cast<std::size_t>(78 - after - 1);
  console.PutCells(after, row, kGreenOnBlack, "]" + Repeated(kHorizontal, line) + kTopRight);
  console.PutCells(79, row, kGreyOnBlack, " ");
}

}  // namespace

void DrawLogFrames(Server& server) {
  Console& console = server.console;
  console.TextBackground(kBlack);

  DrawTopBorder(console, 4, "Activity Log ");
  const std::string blank = InteriorRow("");
  for (int row = 5; row <= 16; ++row) console.PutCells(0, row, kGreenOnBlack, blank);
  console.PutCells(0, 17, kGreenOnBlack, BottomBorder());

  DrawTopBorder(console, 18, "Events Log ");
  console.PutCells(0, 19, kGreenOnBlack, blank);
  console.PutCells(
      0, 20, kGreenOnBlack,
      InteriorRow("   Event #1 - Timed @       Minutes      Event #3 - Daily @       Hours     "));
  console.PutCells(
      0, 21, kGreenOnBlack,
      InteriorRow("   Event #2 - Timed @       Minutes      Event #4 - Daily @       Hours     "));
  console.PutCells(0, 22, kGreenOnBlack, blank);
  console.PutCells(0, 23, kGreenOnBlack, BottomBorder());
}

void ShowEventSettings(Server& server) {
  Console& console = server.console;
  const ServerConfig& config = server.config;
  console.TextColor(kYellow);
  // What shows is decided by the CMD line: a TIM line alone configures no event.
  // Events 1 and 2 stand in the left column, events 3 and 4 in the right one.
  for (std::size_t i = 0; i < config.IntervalEvents.size(); ++i) {
    if (!config.IntervalEvents[i].On) continue;
    console.GotoXY(25, 21 + static_cast<int>(i));
    console.Write(RightAligned(std::to_string(config.IntervalEvents[i].Minutes), 5));
  }
  for (std::size_t i = 0; i < config.DailyEvents.size(); ++i) {
    if (!config.DailyEvents[i].On) continue;
    console.GotoXY(63, 21 + static_cast<int>(i));
    console.Write(config.DailyEvents[i].TimeText.View());
  }
}

void RedisplayActivityLines(Server& server) {
  // Each row is filled to the frame: a line wider than the window (a size of many
  // digits) is cut there instead of running over the frame into the next row, and
  // a shorter line leaves nothing of the one that stood there before. The log file
  // keeps the whole line.
  for (int i = 0; i < 10; ++i) {
    server.console.GotoXY(kActivityColumn, 7 + i);
    server.console.Write(FixedField(server.ActivityLines[i].View(), kActivityLineWidth));
    server.console.WriteLine();
  }
}

void AddActivityLine(Server& server, std::string_view line, std::string_view noted) {
  for (int i = 9; i > 0; --i) server.ActivityLines[i] = server.ActivityLines[i - 1].View();
  server.ActivityLines[0] = line;
  RedisplayActivityLines(server);
  server.console.Note(noted.empty() ? line : noted);
  server.IdleStatusNoted = false;
}

}  // namespace tarno
