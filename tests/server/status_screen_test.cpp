// SPDX-License-Identifier: MIT
#include "server/status_screen.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/system/release.h"
#include "server/log_windows.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

using test::AttributeRuns;
using test::RowFrom;

// Draws the server's title and status texts into an in-memory screen and reads back characters,
// attributes, bells and the cursor. The clock texts are set by hand, so the expected rows are
// fixed. Several tests first fill row 3 with marks: a mark that survives shows a cell the status
// left alone. The last test puts a recording backend under a server of its own and compares the
// journal notes in order.
class StatusScreenTest : public test::ServerFixture {
 protected:
  StatusScreenTest() {
    S().clock.DateText = "06/14/1996";
    S().clock.ClockText = "09:15:02";
  }
  // Row 3 filled with marks, so a test sees what the status clears and what it keeps.
  void MarkStatusRow() { console.PutCells(0, 2, 0x47, std::string(80, 'X')); }
};

TEST_F(StatusScreenTest, TitleRowIsBlueAcrossTheWholeRow) {
  // A colour set beforehand, so that 0x0E at the end has to come from the title drawing.
  console.TextColor(3);
  DrawServerTitle(S());
  // Twelve fixed characters and a release text of four end at column 16; the seventeenth cell is
  // the blank the cursor is left on.
  EXPECT_EQ(RowFrom(Screen(), 1, 1, 17), "   TARNOREQ " + ReleaseText() + " ");
  EXPECT_EQ(AttributeRuns(Screen(), 1, 1, 80), "1Fx80");
  EXPECT_EQ(Screen().CursorColumn(), 17);  // right behind the text, no line end
  EXPECT_EQ(Screen().CursorRow(), 1);
  EXPECT_EQ(Screen().CurrentAttribute(), 0x0E);
}

TEST_F(StatusScreenTest, ScanStatusShowsTheLastRefreshInYellow) {
  MarkStatusRow();
  ShowScanStatus(S());
  EXPECT_EQ(Screen().RowText(3),
            std::string("X  * Press ESC to Terminate *    Last Request Scan on: "
                        "06/14/1996 @ 09:15:02") +
                std::string(4, ' '));
  // Run by run: the kept mark in column 1, ten green cells, ESC and its blank in yellow, 40 green,
  // the 21 of date and time in yellow, and four cleared cells, 80 in all.
  EXPECT_EQ(AttributeRuns(Screen(), 3, 1, 80), "47x1 02x10 0Ex4 02x40 0Ex21 02x4");
  EXPECT_EQ(Screen().CursorColumn(), 1);
  EXPECT_EQ(Screen().CursorRow(), 4);
  EXPECT_EQ(Screen().CurrentAttribute(), 0x0E);
  EXPECT_EQ(Screen().BellCount(), 0);
  EXPECT_EQ(Screen().RowText(4), std::string(80, ' '));
}

// Every status of the shared pattern: text from column 2, runs over that text, whether
// the rest of the row is cleared, the bell.
TEST_F(StatusScreenTest, StatusTextsColoursAndBells) {
  struct Case {
    const char* name;
    std::function<void(Server&)> show;
    std::string text;
    std::string runs;
    bool clears;
    int bells;
  };
  const Case cases[] = {
      {"accessing", [](Server& s) { ShowAccessingDrive(s, "E:"); }, "  * Accessing E: Drive *",
       "02x14 0Ex2 02x8", true, 0},
      {"waiting", [](Server& s) { ShowWaitingForTransfer(s, "GAMES01.ZIP"); },
       "  * Waiting for GAMES01.ZIP File Transfer *", "02x16 0Ex11 02x16", true, 0},
      {"processing", [](Server& s) { ShowProcessingRequest(s, "LAN00003.REQ"); },
       "  * Processing LAN00003.REQ Request Now! *", "02x15 0Ex12 02x15", true, 0},
      {"log busy", [](Server& s) { ShowLogBusy(s, "ACTIVITY.LOG"); },
       "  * File ACTIVITY.LOG busy in Directory! *", "02x9 0Ex12 02x21", false, 1},
      {"config busy", [](Server& s) { ShowConfigurationBusy(s); }, "  * File TARNOREQ.CFG busy! *",
       "02x9 0Ex12 02x8", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.TextColor(7);
    MarkStatusRow();
    const int bells = Screen().BellCount();
    c.show(S());
    const std::string row = Screen().RowText(3);
    EXPECT_EQ(row.substr(0, 1 + c.text.size()), "X" + c.text);
    // After the 24 characters of the accessing status, for example, 55 cells remain: blank when
    // the status clears the row, still marks when it does not.
    const std::string rest = row.substr(1 + c.text.size());
    EXPECT_EQ(rest, std::string(rest.size(), c.clears ? ' ' : 'X'));
    EXPECT_EQ(AttributeRuns(Screen(), 3, 2, static_cast<int>(c.text.size())), c.runs);
    EXPECT_EQ(Screen().BellCount() - bells, c.bells);
    EXPECT_EQ(Screen().CursorColumn(), 1);
    EXPECT_EQ(Screen().CursorRow(), 4);
    EXPECT_EQ(Screen().CurrentAttribute(), 0x02);
  }
}

TEST_F(StatusScreenTest, ClearStatusRowClearsFromColumnTwo) {
  MarkStatusRow();
  ClearStatusRow(S());
  EXPECT_EQ(Screen().RowText(3), "X" + std::string(79, ' '));
}

TEST_F(StatusScreenTest, FullRedrawCoversTheBusyStatusAndKeepsTheScanStatus) {
  ClearStatusRow(S());
  ShowConfigurationBusy(S());
  DrawServerScreen(S());
  // The busy text and the redrawn hint are both 29 cells long; the hint's last cell is a blank,
  // which covers the closing star of the busy text.
  EXPECT_EQ(Screen().RowText(3), " " + FixedField("  * Press ESC to Terminate * ", 79));
  EXPECT_EQ(AttributeRuns(Screen(), 3, 2, 29), "02x10 0Ex4 02x15");
  EXPECT_EQ(Screen().CurrentAttribute(), 0x02);
  EXPECT_EQ(Screen().CursorRow(), 4);
  EXPECT_EQ(Screen().CursorColumn(), 1);

  ShowScanStatus(S());
  const std::string scan = Screen().RowText(3);
  // The redraw must leave the row behind the hint as it is, so the date and time of the last scan
  // stay.
  DrawServerScreen(S());
  EXPECT_EQ(Screen().RowText(3), scan);
  EXPECT_EQ(RowFrom(Screen(), 1, 1, 16), "   TARNOREQ " + ReleaseText());
  EXPECT_EQ(Screen().CharAt(2, 5), 0xC9);  // the frames came with it
}

TEST_F(StatusScreenTest, HeadlessJournalGetsEachStatusOnceAndEveryRequestLine) {
  test::RecordingBackend recorder;
  Console quiet(recorder, keys, clock);
  NoMultitasker absent;
  Server server(quiet, commands, absent);
  server.clock.DateText = "06/14/1996";
  server.clock.ClockText = "09:15:02";
  DrawServerScreen(server);
  ShowScanStatus(server);
  ShowScanStatus(server);
  ShowWaitingForTransfer(server, "GAME.ZIP");
  AddActivityLine(server, "REQ @ 09:15:03:00 LAN00001.REQ");
  server.clock.ClockText = "09:15:05";
  ShowScanStatus(server);
  ShowScanStatus(server);
  ShowLogBusy(server, "ACT.LOG");
  ShowLogBusy(server, "ACT.LOG");
  EXPECT_EQ(recorder.notes,
            (std::vector<std::string>{
                "  * Press ESC to Terminate *",
                "  * Waiting for GAME.ZIP File Transfer *",
                "REQ @ 09:15:03:00 LAN00001.REQ",
                "  * Press ESC to Terminate *    Last Request Scan on: 06/14/1996 @ 09:15:05",
                // A retrying status, shown every second, is noted once a wait.
                "  * File ACT.LOG busy in Directory! *",
            }));
}

}  // namespace
}  // namespace tarno
