// SPDX-License-Identifier: MIT
#include "server/log_windows.h"

#include <gtest/gtest.h>

#include "server/status_screen.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

using test::AttributeRuns;
using test::RowFrom;

std::string Rep(const char* glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

class LogWindowsTest : public test::ServerFixture {};

TEST_F(LogWindowsTest, FramesAndTitlesCellByCell) {
  console.TextColor(5);
  console.TextBackground(3);
  console.GotoXY(33, 11);
  // Something in every interior cell that the frames must wipe.
  for (int row = 4; row < 25; ++row) console.PutCells(0, row, 0x4F, std::string(80, '#'));
  DrawLogFrames(S());

  const std::string blank = " ║" + std::string(76, ' ') + "║";
  const std::string bottom = " ╚" + Rep("═", 76) + "╝";
  const std::string expected[20] = {
      " ╔═[ Activity Log ]" + Rep("═", 59) + "╗",  // row 5
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
      bottom,                                    // row 18
      " ╔═[ Events Log ]" + Rep("═", 61) + "╗",  // row 19
      blank,
      " ║   Event #1 - Timed @       Minutes      Event #3 - Daily @       Hours     ║",
      " ║   Event #2 - Timed @       Minutes      Event #4 - Daily @       Hours     ║",
      blank,
      bottom,  // row 24
  };
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Screen().RowUtf8(5 + i), expected[i]) << "row " << 5 + i;
  EXPECT_EQ(Screen().RowText(5).size(), 80u);
  EXPECT_EQ(Screen().CharAt(80, 5), ' ');
  EXPECT_EQ(AttributeRuns(Screen(), 5, 1, 80), "07x1 02x4 0Ex13 02x61 07x1");
  EXPECT_EQ(AttributeRuns(Screen(), 19, 1, 80), "07x1 02x4 0Ex11 02x63 07x1");
  for (int row : {6, 17, 18, 20, 21, 22, 23, 24}) {
    EXPECT_EQ(AttributeRuns(Screen(), row, 1, 80), "02x80") << "row " << row;
  }
  // Columns of the event row texts, 1-based.
  EXPECT_EQ(RowFrom(Screen(), 21, 6, 18), "Event #1 - Timed @");
  EXPECT_EQ(RowFrom(Screen(), 21, 31, 7), "Minutes");
  EXPECT_EQ(RowFrom(Screen(), 22, 44, 18), "Event #4 - Daily @");
  EXPECT_EQ(RowFrom(Screen(), 22, 69, 5), "Hours");
  // Direct cell writes: the cursor and the foreground stay; only the background is set.
  EXPECT_EQ(Screen().CursorColumn(), 33);
  EXPECT_EQ(Screen().CursorRow(), 11);
  EXPECT_EQ(Screen().TextColor(), 5);
  EXPECT_EQ(Screen().TextBackground(), 0);
  EXPECT_EQ(Screen().RowText(25), std::string(80, '#'));  // below the panel nothing is drawn
}

TEST_F(LogWindowsTest, EventSettingsFollowTheCommandsNotTheTimes) {
  Server& server = S();
  server.config.IntervalEvents[0].On = true;
  server.config.IntervalEvents[0].Minutes = 123456;
  server.config.IntervalEvents[1].On = true;
  server.config.IntervalEvents[1].Minutes = -5;
  server.config.DailyEvents[0].On = true;
  server.config.DailyEvents[0].TimeText = "02:30 IN THE NIGHT";
  server.config.DailyEvents[1].On = false;  // a TIM4 without CMD4
  server.config.DailyEvents[1].TimeText = "04:00";
  DrawLogFrames(server);
  ShowEventSettings(server);
  EXPECT_EQ(RowFrom(Screen(), 21, 25, 13), "123456Minutes");  // over the space before it
  EXPECT_EQ(AttributeRuns(Screen(), 21, 25, 7), "0Ex6 02x1");
  EXPECT_EQ(RowFrom(Screen(), 22, 25, 5), "   -5");
  EXPECT_EQ(RowFrom(Screen(), 21, 63, 18), "02:30 IN THE NIGHT");  // over "Hours" and the bar
  EXPECT_EQ(AttributeRuns(Screen(), 21, 63, 18), "0Ex18");
  EXPECT_EQ(RowFrom(Screen(), 22, 63, 11), "      Hours");
  EXPECT_EQ(Screen().TextColor(), 14);

  // A CMD1 without TIM1 shows 0; a TIM1 without CMD1 shows nothing.
  server.config = ServerConfig{};
  server.config.IntervalEvents[0].On = true;
  server.config.IntervalEvents[1].Minutes = 30;
  DrawLogFrames(server);
  ShowEventSettings(server);
  EXPECT_EQ(RowFrom(Screen(), 21, 25, 5), "    0");
  EXPECT_EQ(RowFrom(Screen(), 22, 25, 5), "     ");
  EXPECT_EQ(RowFrom(Screen(), 21, 63, 5), "     ");
}

std::string NumberedRequestLine(int n) {
  char text[80];
  std::snprintf(text, sizeof text, "REQ @ 10:%02d:00:00 LAN%05d.REQ  THIRD LINE", n, n);
  return text;
}

TEST_F(LogWindowsTest, ElevenRequestsKeepTheTenNewestNewestOnTop) {
  Server& server = S();
  DrawServerScreen(server);  // leaves green current, as every caller does
  for (int n = 1; n <= 11; ++n) AddActivityLine(server, NumberedRequestLine(n));
  for (int i = 0; i < 10; ++i) {
    const int row = 7 + i;
    const std::string line = NumberedRequestLine(11 - i);
    EXPECT_EQ(RowFrom(Screen(), row, 4, line.size()), line) << "row " << row;
    EXPECT_EQ(AttributeRuns(Screen(), row, 4, static_cast<int>(line.size())),
              "02x" + std::to_string(line.size()));
    EXPECT_EQ(server.ActivityLines[i].Str(), line);
  }
  const std::string first = NumberedRequestLine(1);
  EXPECT_EQ(Screen().Dump().find(first), std::string::npos);
  for (const BoundedText& line : server.ActivityLines) EXPECT_NE(line.Str(), first);
  // The frame is intact around the lines.
  EXPECT_EQ(Screen().CharAt(2, 7), 0xBA);
  EXPECT_EQ(Screen().CharAt(79, 16), 0xBA);
  EXPECT_EQ(Screen().CharAt(2, 18), 0xC8);
}

TEST_F(LogWindowsTest, RowsEndAtTheFrameWithNothingLeftOfAnEarlierLine) {
  Server& server = S();
  DrawServerScreen(server);
  // A size of many digits makes a line wider than the window.
  const std::string wide = NumberedRequestLine(1) + "  " + std::string(40, '9');
  ASSERT_GT(wide.size(), 75u);
  AddActivityLine(server, wide);
  AddActivityLine(server, "BB");
  EXPECT_EQ(RowFrom(Screen(), 7, 4, 10), "BB        ");
  EXPECT_EQ(RowFrom(Screen(), 8, 4, 75), wide.substr(0, 75));
  // The frame and the row below are untouched; the line is whole in memory.
  EXPECT_EQ(Screen().CharAt(79, 8), 0xBA);
  EXPECT_EQ(Screen().CharAt(80, 8), ' ');
  EXPECT_EQ(RowFrom(Screen(), 9, 1, 80), RowFrom(Screen(), 10, 1, 80));
  EXPECT_EQ(server.ActivityLines[1].Str(), wide);
  // A redraw wipes the lines from the screen but not from memory.
  DrawServerScreen(server);
  EXPECT_EQ(RowFrom(Screen(), 7, 4, 10), std::string(10, ' '));
  RedisplayActivityLines(server);
  EXPECT_EQ(RowFrom(Screen(), 7, 4, 10), "BB        ");
  EXPECT_EQ(RowFrom(Screen(), 8, 4, 10), wide.substr(0, 10));
}

}  // namespace
}  // namespace tarno
