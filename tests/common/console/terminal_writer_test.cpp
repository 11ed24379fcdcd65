// SPDX-License-Identifier: MIT
#include "common/console/terminal_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// A small xterm: just what the writer sends (CUP, CHA, ED 2, SGR, DECTCEM, DECSCUSR,
// UTF-8 text with the pending wrap at the right margin), holding PC attributes.
struct Emulator {
  Cell cells[25][80];
  int column = 1, row = 1;
  // Set after a glyph lands in column 80: the cursor stays there, and the next glyph, not this
  // one, moves to the next row.
  bool pendingWrap = false;
  int fg = 7, bg = 0;  // as PC colours
  bool cursorShown = true;
  int cursorStyle = 0;
  int bells = 0;
  std::string unknown;  // sequences it did not know

  // The filler differs from a cleared screen, so a cell that the first frame fails to paint shows
  // up in ExpectShows.
  Emulator() {
    for (auto& r : cells)
      for (auto& c : r) c = Cell{'?', 0x4F};  // whatever the terminal held before
  }
  // ANSI counts red as 1 and blue as 4, the PC the other way round, so the table swaps 1 with 4
  // and 3 with 6 and keeps 0, 2, 5 and 7. The argument must be 0 to 7.
  static int Pc(int ansi) {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPc[ansi];
  }
  // Splits the bytes into escape sequences for Sequence, bells to count and UTF-8 text for Put.
  // The state carries over between calls, so frames must be fed in the order they were made, and a
  // sequence must not be split between two calls.
  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const unsigned char b = bytes[i];
      if (b == 0x1b) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        // Parameters run up to the first byte from 0x40 to 0x7e: in ESC [5;10H the final byte is H
        // and the parameters are 5;10.
        std::size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
        ASSERT_LT(j, bytes.size());
        Sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
      } else if (b == 7) {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "a control byte reached the terminal";
        char32_t u = b;
        std::size_t n = 1;
        // Two- and three-byte forms are enough for the code page 437 glyphs. The box corner E2 95
        // 94 gives 0x2000 + 0x540 + 0x14 = U+2554.
        if (b >= 0xE0) {
          u = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
          n = 3;
        } else if (b >= 0xC0) {
          u = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
          n = 2;
        }
        i += n;
        Put(u);
      }
    }
  }
  void Put(char32_t u) {
    if (pendingWrap) {
      column = 1;
      row = std::min(row + 1, 25);  // the writer never lets this scroll
      pendingWrap = false;
    }
    const int c = UnicodeToCp437(u);
    cells[row - 1][column - 1] =
        Cell{static_cast<unsigned char>(c < 0 ? '!' : c), std::uint8_t(fg + 16 * bg)};
    if (column == 80)
      pendingWrap = true;
    else
      ++column;
  }
  void Sequence(const std::string& params, char final_byte) {
    std::vector<int> n;
    std::string current;
    // The added semicolon closes the last number, so empty parameters give one 0 and n[0] exists.
    // Other characters are skipped: "3 " gives 3 and ?25 gives 25, which is why the cursor
    // branches compare the whole string.
    for (char c : params + ";") {
      if (c == ';') {
        n.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else if (c >= '0' && c <= '9') {
        current += c;
      }
    }
    // A sequence, even a colour change, cancels the wrap. Text sent after a colour change at the
    // right margin would overwrite column 80 unless the writer moves first.
    pendingWrap = false;
    if (final_byte == 'H') {
      row = n[0] ? n[0] : 1;
      column = n.size() > 1 && n[1] ? n[1] : 1;
    } else if (final_byte == 'G') {
      column = n[0] ? n[0] : 1;
    } else if (final_byte == 'J' && n[0] == 2) {
      for (auto& r : cells)
        for (auto& c : r) c = Cell{' ', std::uint8_t(fg + 16 * bg)};
    } else if (final_byte == 'm') {
      // Parameters apply from left to right. Text codes 90 to 97 are the bright half, so 93 gives
      // 8 + 6 = 14; the monochrome codes 1, 7, 22 and 27 are not handled and land in unknown.
      for (int p : n) {
        if (p == 0)
          fg = 7, bg = 0;
        else if (p >= 30 && p <= 37)
          fg = Pc(p - 30);
        else if (p >= 90 && p <= 97)
          fg = 8 + Pc(p - 90);
        else if (p >= 40 && p <= 47)
          bg = Pc(p - 40);
        else
          unknown += "m" + std::to_string(p);
      }
    } else if (final_byte == 'h' && params == "?25") {
      cursorShown = true;
    } else if (final_byte == 'l' && params == "?25") {
      cursorShown = false;
    } else if (final_byte == 'q') {
      cursorStyle = n[0];
    } else {
      unknown += params + final_byte;
    }
  }
  // Fails when a cell looks different from the buffer.
  void ExpectShows(const ScreenBuffer& screen) const {
    // Compares what a cell looks like, since the writer may send a blank without its text colour
    // and the raw attributes then differ. The first bad cell ends the whole check.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(Appearance(cells[r - 1][c - 1]), Appearance(screen.At(c, r)))
            << "at column " << c << ", row " << r;
    EXPECT_EQ(unknown, "");
    EXPECT_EQ(cursorShown, screen.CursorVisible());
    // A hidden cursor may rest wherever the last glyph left it.
    if (screen.CursorVisible()) {
      EXPECT_EQ(column, screen.CursorColumn());
      EXPECT_EQ(row, screen.CursorRow());
    }
  }
};

// The server's screen: title, status row, the two frames drawn with PutCells, ten
// activity lines.
ScreenBuffer ServerScreen() {
  ScreenBuffer s;
  s.SetTextBackground(0);
  s.SetTextColor(10);
  s.ClearScreen();
  s.SetTextColor(15);
  s.SetTextBackground(1);
  s.GotoXY(1, 1);
  // Clearing first paints the whole row blue, and since the cursor stays put the title starts at
  // column 1.
  s.ClearToEndOfRow();
  s.Write("   TARNOREQ 2.61");
  s.SetTextColor(14);
  s.SetTextBackground(0);
  const std::string v = "\xBA", h = "\xCD";
  auto repeat = [](const std::string& t, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += t;
    return out;
  };
  const std::string interior = " " + v + std::string(76, ' ') + v + " ";
  const std::string bottom = " \xC8" + repeat(h, 76) + "\xBC ";
  s.PutCells(0, 4, 7, " ");
  s.PutCells(1, 4, 2, "\xC9\xCD[ ");
  // The header row is laid in coloured pieces that meet without a gap: 4 cells from column 1, 13
  // from column 5 and 61 from column 18 reach column 78.
  s.PutCells(5, 4, 14, "Activity Log ");
  s.PutCells(18, 4, 2, "]" + repeat(h, 59) + "\xBB");
  s.PutCells(79, 4, 7, " ");
  for (int r = 5; r <= 16; ++r) s.PutCells(0, r, 2, interior);
  s.PutCells(0, 17, 2, bottom);
  s.PutCells(0, 18, 7, " ");
  s.PutCells(1, 18, 2, "\xC9\xCD[ ");
  s.PutCells(5, 18, 14, "Events Log ");
  s.PutCells(16, 18, 2, "]" + repeat(h, 61) + "\xBB");
  s.PutCells(79, 18, 7, " ");
  s.PutCells(0, 19, 2, interior);
  s.PutCells(0, 20, 2,
             " " + v +
                 "   Event #1 - Timed @       Minutes      Event #3 - Daily @       Hours     " +
                 v + " ");
  s.PutCells(0, 21, 2,
             " " + v +
                 "   Event #2 - Timed @       Minutes      Event #4 - Daily @       Hours     " +
                 v + " ");
  s.PutCells(0, 22, 2, interior);
  s.PutCells(0, 23, 2, bottom);
  s.GotoXY(25, 21);
  s.Write("   15");
  s.GotoXY(63, 21);
  s.Write("04:30");
  s.SetTextColor(2);
  s.GotoXY(2, 3);
  s.ClearToEndOfRow();
  s.Write("  * Press ");
  s.SetTextColor(14);
  s.Write("ESC ");
  s.SetTextColor(2);
  s.Write("to Terminate *    Last Request Scan on: ");
  s.SetTextColor(14);
  s.Write("06/14/96 @ 12:34:56");
  s.EndLine();
  s.SetTextColor(2);
  for (int i = 1; i <= 10; ++i) {
    s.GotoXY(4, 6 + i);
    s.Write("REQ @ 12:34:5" + std::to_string(i % 10) + " -> D:\\GAMES\\DOOM\\DOOM19S" +
            std::to_string(i) + ".ZIP  2,348,133  NODE" + std::to_string(i) +
            "  C:\\BBS\\NODE1\\TEMP");
    s.EndLine();
  }
  s.SetCursorShape(0x20, 0x20);
  return s;
}

// The converter's screen: title, the area box in green, labels, grey fields, yellow texts.
ScreenBuffer ConverterScreen() {
  ScreenBuffer s;
  s.SetTextBackground(0);
  s.ClearScreen();
  s.SetTextColor(15);
  s.SetTextBackground(1);
  s.ClearToEndOfRow();
  s.Write("   TARNODIR 3.4");
  s.SetTextColor(2);
  s.SetTextBackground(0);
  auto repeat = [](char c, int n) { return std::string(std::size_t(n), c); };
  s.EndLine();
  s.EndLine();
  // The corners meet by count: this box spans columns 50 to 74 and the lower one 1 to 62, which
  // puts the joint 0xD2 two lines down at 1 + 48 + 1 + 11 + 1 = 62.
  s.WriteLine(std::string(49, ' ') + "\xDA" + repeat('\xC4', 23) + "\xBF");
  s.WriteLine("\xC9" + repeat('\xCD', 48) + "\xB5" + std::string(23, ' ') + "\xB3");
  s.WriteLine("\xBA" + std::string(48, ' ') + "\xC0" + repeat('\xC4', 11) + "\xD2" +
              repeat('\xC4', 11) + "\xD9");
  for (int i = 0; i < 3; ++i) s.WriteLine("\xBA" + std::string(60, ' ') + "\xBA");
  s.WriteLine("\xC8" + repeat('\xCD', 60) + "\xBC");
  s.SetTextColor(14);
  s.GotoXY(52, 4);
  s.Write("   SHAREWARE GAMES   ");
  s.GotoXY(4, 6);
  s.Write("      The best DOS games of 1996, tested on every node    ");
  s.GotoXY(4, 7);
  s.Write("          Uploaded by the sysop from the CD-ROM           ");
  const char* labels[] = {"BBS Source Listing  ", "Output DIR Listing  ", "CD-ROM Files Path   ",
                          "Processing File(s)  "};
  const char* values[] = {"D:\\FILES\\GAMES.LST", "C:\\BBS\\AREA12.DIR", "D:\\GAMES\\",
                          "DOOM19S.ZIP"};
  // Labels are 20 characters, so the grey field starts at column 21. It is painted first and the
  // value written over its left end, which keeps the rest grey. The rows are 15, 17, 19 and 21.
  for (int i = 0; i < 4; ++i) {
    s.SetTextColor(10);
    s.SetTextBackground(0);
    s.GotoXY(1, 15 + 2 * i);
    s.Write(labels[i]);
    s.SetTextBackground(7);
    s.Write(std::string(i == 3 ? 30 : 40, ' '));
    s.SetTextColor(1);
    s.GotoXY(21, 15 + 2 * i);
    s.Write(values[i]);
  }
  s.SetTextColor(10);
  s.SetTextBackground(0);
  s.GotoXY(1, 12);
  s.ClearToEndOfRow();
  s.Write("Converting listing  ");
  s.SetTextColor(15);
  s.GotoXY(33, 12);
  s.Write("/");
  s.SetCursorShape(0x20, 0x20);
  return s;
}

TEST(TerminalWriter, AFullScreenFromBlankIsAtMost12KilobytesAndShowsEveryCell) {
  for (auto [name, screen] :
       {std::pair{"server", ServerScreen()}, std::pair{"converter", ConverterScreen()}}) {
    SCOPED_TRACE(name);
    TerminalWriter writer;
    const std::string frame = writer.Frame(screen);
    EXPECT_LE(frame.size(), 12u * 1024u);
    RecordProperty(std::string(name) + "_full_frame_bytes", int(frame.size()));
    std::printf("%s: full screen %zu bytes\n", name, frame.size());
    Emulator terminal;
    terminal.Feed(frame);
    terminal.ExpectShows(screen);
    EXPECT_EQ(writer.Frame(screen), "");  // nothing changed: nothing sent
  }
}

TEST(TerminalWriter, OneChangedCellIsAtMost32Bytes) {
  ScreenBuffer screen = ServerScreen();
  TerminalWriter writer;
  Emulator terminal;
  // Brings writer and terminal into step; from here a frame holds differences only, and each has
  // to be fed to the terminal.
  terminal.Feed(writer.Frame(screen));
  // The spinner-like single cell, in a colour the terminal does not have set.
  screen.SetTextColor(15);
  screen.GotoXY(33, 12);
  screen.Write('\xC4');
  std::string frame = writer.Frame(screen);
  // A move to row 12, column 33 takes 8 bytes and the glyph 3, which leaves 21 for the colours.
  EXPECT_LE(frame.size(), 32u) << frame;
  terminal.Feed(frame);
  terminal.ExpectShows(screen);
  // With the cursor shown, it is put back where the program has it.
  screen.SetCursorShape(6, 7);
  screen.GotoXY(21, 12);
  terminal.Feed(writer.Frame(screen));
  screen.SetTextColor(1);
  screen.SetTextBackground(7);
  screen.Write('X');
  frame = writer.Frame(screen);
  EXPECT_LE(frame.size(), 32u) << frame;
  terminal.Feed(frame);
  terminal.ExpectShows(screen);
}

TEST(TerminalWriter, MovesAndColoursAreMinimal) {
  ScreenBuffer screen;
  screen.SetCursorShape(0x20, 0x20);
  TerminalWriter writer;
  // The result is dropped on purpose: the writer just has to hold the blank screen as already
  // sent, so that the strings below contain nothing else.
  writer.Frame(screen);
  screen.GotoXY(10, 5);
  screen.Write("ab");
  EXPECT_EQ(writer.Frame(screen), "\x1b[5;10Hab");  // same colours: no SGR at all
  screen.GotoXY(20, 5);
  screen.SetTextColor(14);
  screen.Write("c");
  EXPECT_EQ(writer.Frame(screen), "\x1b[20G\x1b[93mc");  // same row: a column move
  screen.GotoXY(23, 5);
  screen.Write("d");
  // The terminal stands at column 21 after c. Two blanks cost 2 bytes, while a column move to 23
  // costs 5.
  EXPECT_EQ(writer.Frame(screen), "  d");  // a short gap is sent again, not moved over
  screen.GotoXY(1, 1);
  screen.SetTextBackground(1);
  screen.Write("e");
  EXPECT_EQ(writer.Frame(screen), "\x1b[H\x1b[44me");
  // A blank only needs its background.
  screen.SetTextColor(2);
  screen.GotoXY(1, 2);
  screen.Write(" ");
  EXPECT_EQ(writer.Frame(screen), "\x1b[2H ");
}

TEST(TerminalWriter, RandomChangesAlwaysEndAsTheBuffer) {
  std::mt19937 random(1996);
  ScreenBuffer screen;
  TerminalWriter writer;
  Emulator terminal;
  for (int frame = 0; frame < 300; ++frame) {
    const int changes = int(random() % 40);
    for (int i = 0; i < changes; ++i) {
      screen.SetTextColor(int(random() % 16));
      screen.SetTextBackground(int(random() % 8));
      screen.GotoXY(int(random() % 80) + 1, int(random() % 25) + 1);
      switch (random() % 4) {
        case 0: screen.Write(static_cast<char>(random() % 256)); break;
        case 1: screen.WriteRepeated(' ', int(random() % 90)); break;
        case 2: screen.ClearToEndOfRow(); break;
        default:
          screen.PutCells(int(random() % 80), int(random() % 25), std::uint8_t(random()),
                          std::string(random() % 80, static_cast<char>(random() % 256)));
      }
    }
    if (frame % 7 == 0) screen.SetCursorShape(random() % 2 ? 0x20 : 6, 7);
    if (frame == 150) writer.Invalidate();
    // Up to 39 changes are merged in one frame; the terminal must match the final state only.
    terminal.Feed(writer.Frame(screen));
    // An ASSERT inside ExpectShows merely returns from it; this wrapper ends the test at the first
    // bad frame.
    ASSERT_NO_FATAL_FAILURE(terminal.ExpectShows(screen)) << "frame " << frame;
  }
}

TEST(TerminalWriter, CursorVisibilityShapeAndBell) {
  ScreenBuffer screen;
  TerminalWriter writer;
  screen.SetCursorShape(0x20, 0x20);
  std::string frame = writer.Frame(screen);
  EXPECT_EQ(frame.rfind("\x1b[?25l", 0), 0u);  // hidden before anything is drawn
  screen.SetCursorShape(6, 7);
  screen.GotoXY(21, 12);
  EXPECT_EQ(writer.Frame(screen), "\x1b[12;21H\x1b[3 q\x1b[?25h");
  screen.Write('\a');
  screen.Write('\a');
  EXPECT_EQ(writer.Frame(screen), "\a\a");  // each bell once, nothing drawn
  EXPECT_EQ(writer.Frame(screen), "");
}

TEST(TerminalWriter, MonochromeShowsNormalBrightAndReverseWithoutColour) {
  // SgrChange takes the attribute in force, the wanted one and the monochrome flag, and returns
  // the bare parameters. -1 stands for an unknown state, which in monochrome starts with a reset.
  EXPECT_EQ(SgrChange(-1, 0x07, true), "0");
  EXPECT_EQ(SgrChange(-1, 0x0E, true), "0;1");    // yellow: bright
  EXPECT_EQ(SgrChange(-1, 0x71, true), "0;7");    // a grey field: reverse
  EXPECT_EQ(SgrChange(-1, 0x1F, true), "0;1;7");  // the title row
  // With a known state just the difference is sent: 22 ends bright, 1 starts it, 27 ends reverse.
  EXPECT_EQ(SgrChange(0x0E, 0x02, true), "22");
  EXPECT_EQ(SgrChange(0x02, 0x0A, true), "1");
  EXPECT_EQ(SgrChange(0x71, 0x07, true), "27");
  EXPECT_EQ(SgrChange(0x02, 0x04, true), "");  // red and green look the same

  ScreenBuffer screen = ConverterScreen();
  TerminalWriter writer(true);
  const std::string frame = writer.Frame(screen);
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  int sequences = 0;
  for (auto it = std::sregex_iterator(frame.begin(), frame.end(), sgr);
       it != std::sregex_iterator(); ++it, ++sequences) {
    std::stringstream params((*it)[1].str());
    for (std::string p; std::getline(params, p, ';');)
      EXPECT_TRUE(p == "0" || p == "1" || p == "7" || p == "22" || p == "27") << p;
  }
  // Guards against a pass in which the loop found nothing to check.
  EXPECT_GT(sequences, 2);
}

TEST(TerminalWriter, ColourNumbersFollowThePcOrder) {
  // Text 15 is 8 + 7, giving 90 + 7 = 97; PC blue 1 is ANSI 4, giving 44.
  EXPECT_EQ(SgrChange(-1, 0x1F, false), "97;44");  // white on blue
  EXPECT_EQ(SgrChange(-1, 0x71, false), "34;47");  // blue on light grey
  EXPECT_EQ(SgrChange(-1, 0x0E, false), "93;40");  // yellow
  EXPECT_EQ(SgrChange(-1, 0x08, false), "90;40");  // dark grey
  EXPECT_EQ(SgrChange(-1, 0x64, false), "31;43");  // red on brown
  // The background stays 0, so only the text colour is sent.
  EXPECT_EQ(SgrChange(0x0E, 0x0A, false), "92");
}

}  // namespace
}  // namespace tarno
