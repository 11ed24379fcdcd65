// SPDX-License-Identifier: MIT
#include "common/console/line_input.h"

#include <gtest/gtest.h>

#include <string>

#include "common/console/console.h"
#include "common/console/video_mode.h"
#include "common/system/clock.h"
#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"

namespace tarno {
namespace {

// The prompt row of the converter: blue text on light grey from column 21 of row 12.
struct Prompt {
  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  // Built from the three members above, so it has to stay declared after them.
  Console console{backend, keys, clock};

  // Background 7 and text 1 make the attribute 0x71 that the tests look for.
  explicit Prompt(int column = 21, int row = 12) {
    console.TextBackground(7);
    console.TextColor(1);
    console.GotoXY(column, row);
  }
  // `typed` needs its own "\r": without one the keys run out and ReadLine gives false, which
  // `ended` passes on. Keys queued earlier through `keys` are read first.
  std::string Read(std::string_view typed, bool* ended = nullptr) {
    keys.Type(typed);
    BoundedText text;
    const bool ok = console.ReadLine(text);
    if (ended != nullptr) *ended = ok;
    return text.Str();
  }
  std::string Row(int row) const { return console.Screen().RowUtf8(row); }
};

TEST(LineInput, EchoesInTheCurrentColoursAndEndsWithEnterOnTheNextRow) {
  Prompt p;
  bool ended = false;
  EXPECT_EQ(p.Read("FILES.BBS\r", &ended), "FILES.BBS");
  EXPECT_TRUE(ended);
  EXPECT_EQ(p.Row(12), std::string(20, ' ') + "FILES.BBS");
  // Nine characters from column 21 end at column 29, so this checks both ends of the echo.
  EXPECT_EQ(p.console.Screen().AttrAt(21, 12), 0x71);
  EXPECT_EQ(p.console.Screen().AttrAt(29, 12), 0x71);
  EXPECT_EQ(p.console.Screen().CursorColumn(), 1);
  EXPECT_EQ(p.console.Screen().CursorRow(), 13);
}

// Each editing key, the typed keys and what the entry and the row then hold.
struct EditCase {
  const char* name;
  std::string previous;  // the entry before, "" for none
  std::string typed;
  std::string entry;
};

// Ctrl+D copies one character of the previous entry from the position reached, Ctrl+F all the
// rest: after "J", "HELLO" supplies "ELLO". With "XY" typed over "HI" nothing is left to copy.
// Ctrl+S erases like backspace, while ESC and Ctrl+A drop the whole entry. 0x7F is an ordinary
// character here, not a backspace. The literal is split after "\x1b" because a hex escape would
// take in the D and E.
TEST(LineInput, EditingKeys) {
  const EditCase cases[] = {
      {"backspace", "", "ABC\bD\r", "ABD"},
      {"ctrl-s", "", "ABC\x13\x13X\r", "AX"},
      {"backspace on empty", "", "\b\bA\r", "A"},
      {"escape", "",
       "ABC\x1b"
       "DE\r",
       "DE"},
      {"ctrl-a", "", "ABC\x01Z\r", "Z"},
      {"ctrl-d", "HELLO", "\x04\x04\r", "HE"},
      {"ctrl-d past the previous", "HI", "XY\x04\r", "XY"},
      {"ctrl-f", "HELLO", "J\x06\r", "JELLO"},
      {"ctrl-f after ctrl-d", "HELLO", "\x04\x06\r", "HELLO"},
      {"other control keys", "", "A\tB\x02\x05\x07\x7f\r", "AB\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prompt p;
    // The console keeps the last entry for Ctrl+D and Ctrl+F, so a first ReadLine supplies it. The
    // cursor then goes back and the row is cleared, or the row check would see the older text.
    if (!c.previous.empty()) {
      p.Read(c.previous + "\r");
      p.console.GotoXY(21, 12);
      p.console.ClrEol();
    }
    EXPECT_EQ(p.Read(c.typed), c.entry);
    // What stays on the screen is the entry, the erased cells blank in field colours.
    std::string shown(20, ' ');
    // Code page 437 shows 0x7F as the house U+2302; the other characters in the table are ASCII
    // and stay as they are.
    for (char ch : c.entry)
      shown += static_cast<unsigned char>(ch) == 0x7f ? std::string("\u2302") : std::string(1, ch);
    EXPECT_EQ(p.Row(12), shown);
  }
}

TEST(LineInput, ExtendedKeysAreIgnored) {
  Prompt p;
  p.keys.Press(kExtendedKey + 72);  // up arrow
  p.keys.Type("A");
  p.keys.Press(kExtendedKey + 59);  // F1
  // The queue now holds up arrow, A, F1 and this Enter, in that order.
  EXPECT_EQ(p.Read("\r"), "A");
  EXPECT_EQ(p.Row(12), std::string(20, ' ') + "A");
}

TEST(LineInput, ErasedCellsKeepTheFieldColours) {
  Prompt p;
  p.Read("ABCD\b\b\r");
  // "AB" stays in columns 21 and 22; columns 23 and 24 were erased and must be blanks in 0x71, not
  // holes in the field.
  EXPECT_EQ(p.console.Screen().AttrAt(23, 12), 0x71);
  EXPECT_EQ(p.console.Screen().AttrAt(24, 12), 0x71);
  EXPECT_EQ(p.console.Screen().CharAt(23, 12), ' ');
}

TEST(LineInput, TakesAtMost126Characters) {
  Prompt p(1, 3);
  // 129 characters, of which the last three must be neither stored nor echoed. From column 1 the
  // 126 fill one row of 80 and 46 cells of the next.
  const std::string typed = std::string(126, 'a') + "bcd";
  EXPECT_EQ(p.Read(typed + "\r"), std::string(126, 'a'));
  EXPECT_EQ(p.Row(3), std::string(80, 'a'));
  EXPECT_EQ(p.Row(4), std::string(46, 'a'));
  // Ctrl+F stops at the limit too, and a backspace then makes room for one more.
  p.console.GotoXY(1, 10);
  // The previous entry is 126 times 'a'. Ctrl+F adds 125 of them to the "x", which fills the line;
  // the backspace leaves 124 and Q takes the freed place.
  EXPECT_EQ(p.Read(std::string("x") + "\x06"
                                      "\bQ\r"),
            "x" + std::string(124, 'a') + "Q");
}

TEST(LineInput, KeepsWhatTheCallersTextHolds) {
  Prompt p;
  p.keys.Type("123456\r");
  // The limit of 3 cuts only what is handed back; typing and echo still go by the console's own
  // limit.
  BoundedText three(3);
  EXPECT_TRUE(p.console.ReadLine(three));
  EXPECT_EQ(three.Str(), "123");
  EXPECT_EQ(p.Row(12), std::string(20, ' ') + "123456");
}

TEST(LineInput, EchoRunsPastColumn80AndBackspaceComesBackOverTheRowEnd) {
  Prompt p(75, 12);
  // "012345" fills columns 75 to 80 and "6789" runs on to row 13. Four backspaces erase those and
  // leave the cursor at column 1 of row 13.
  EXPECT_EQ(p.Read("0123456789\b\b\b\b\r"), "012345");
  EXPECT_EQ(p.Row(12), std::string(74, ' ') + "012345");
  EXPECT_EQ(p.Row(13), "");
  EXPECT_EQ(p.console.Screen().AttrAt(80, 12), 0x71);
  EXPECT_EQ(p.console.Screen().AttrAt(1, 13), 0x71);  // the erased cell stays in field colours
  EXPECT_EQ(p.console.Screen().CursorRow(), 14);      // Enter from column 1 of row 13
}

TEST(LineInput, EchoOnTheLastRowScrollsAndEnterScrollsAgain) {
  Prompt p(78, 25);
  p.console.Screen().PutCells(0, 0, 7, "first row");
  // "ABC" reaches column 80 of the last row, so "DE" needs a first scroll and Enter a second.
  // "ABC" thus ends on row 23 and "DE" on row 24, and the marker on the top row is gone.
  EXPECT_EQ(p.Read("ABCDE\r"), "ABCDE");
  EXPECT_EQ(p.Row(23), std::string(77, ' ') + "ABC");
  EXPECT_EQ(p.Row(24), "DE");
  EXPECT_EQ(p.Row(25), "");
  EXPECT_EQ(p.Row(1), "");  // two rows scrolled off
}

TEST(LineInput, EndOfInputGivesFalseWithWhatWasTyped) {
  Prompt p;
  // Starts as true, so that the false below can only come from ReadLine.
  bool ended = true;
  EXPECT_EQ(p.Read("PART", &ended), "PART");
  EXPECT_FALSE(ended);
  EXPECT_EQ(p.console.ReadKey(), kEndOfInput);
}

TEST(LineInput, ScriptedLinesGiveOneLinePerPromptAndOneLinePerKey) {
  ConsoleBackend backend;
  // Reading a key uses up a whole line: "yes" gives 'y' and "no" gives 'n', their other letters
  // being dropped.
  ScriptedLines lines("SOURCE.LST\r\n\nyes\nno");
  FakeClock clock;
  Console console(backend, lines, clock);
  console.GotoXY(21, 12);
  BoundedText text;
  ASSERT_TRUE(console.ReadLine(text));
  EXPECT_EQ(text.Str(), "SOURCE.LST");
  EXPECT_EQ(console.Screen().RowUtf8(12), std::string(20, ' ') + "SOURCE.LST");
  EXPECT_EQ(console.Screen().CursorRow(), 13);
  // An empty line counts as a waiting key, since it will answer as Enter.
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), kKeyEnter);  // an empty line
  EXPECT_EQ(console.ReadKey(), 'y');
  EXPECT_EQ(console.ReadKey(), 'n');  // the last line needs no LF
  EXPECT_FALSE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), kEndOfInput);
  EXPECT_FALSE(console.ReadLine(text));
}

TEST(LineInput, ReadKeyDoesNotEcho) {
  Prompt p;
  p.keys.Type("y");
  EXPECT_EQ(p.console.ReadKey(), 'y');
  EXPECT_EQ(p.Row(12), "");
}

// Lets a test raise the stop request by hand, without a signal.
class StoppingBackend : public ConsoleBackend {
 public:
  bool StopRequested() const override { return stop; }
  bool stop = false;
};

TEST(LineInput, AStopRequestEndsTheInput) {
  StoppingBackend backend;
  ScriptedKeyboard keys("abc\r");
  FakeClock clock;
  Console console(backend, keys, clock);
  // A full line is still waiting in the script, so the end of input seen below comes from the stop
  // request and not from a lack of keys.
  backend.stop = true;
  BoundedText text;
  EXPECT_FALSE(console.ReadLine(text));
  EXPECT_EQ(console.ReadKey(), kEndOfInput);
  EXPECT_FALSE(console.KeyPressed());
}

TEST(DisplayKind, ProbeAndCursorShapes) {
  ConsoleBackend colour;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(colour, keys, clock);
  EXPECT_EQ(ProbeDisplayKind(console), 'C');
  HideCursor(console);
  // 0x20 is the bit that switches the cursor off in the start line of a PC text cursor, so the
  // shape itself says hidden.
  EXPECT_EQ(console.Screen().CursorStart(), 0x20);
  EXPECT_EQ(console.Screen().CursorEnd(), 0x20);
  EXPECT_FALSE(console.Screen().CursorVisible());
  RestoreCursor(console, 'C');
  EXPECT_EQ(console.Screen().CursorStart(), 0x06);
  EXPECT_EQ(console.Screen().CursorEnd(), 0x07);
  RestoreCursor(console, 'M');
  EXPECT_EQ(console.Screen().CursorStart(), 0x0C);
  EXPECT_EQ(console.Screen().CursorEnd(), 0x0D);

  // The override is private here but still reached, as access is checked on the base class it is
  // called through.
  class Mono : public ConsoleBackend {
    int VideoMode() const override { return kVideoModeMonochrome; }
  } mono;
  Console mono_console(mono, keys, clock);
  EXPECT_EQ(ProbeDisplayKind(mono_console), 'M');
}

TEST(Console, RestoreTextModeClearsToLightGrey) {
  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  console.TextColor(14);
  console.TextBackground(1);
  console.Write("status");
  console.RestoreTextMode();
  EXPECT_EQ(console.Screen().RowUtf8(1), "");
  // Light grey on black, although yellow on blue was set before: clearing must not use the colours
  // last chosen.
  EXPECT_EQ(console.Screen().AttrAt(1, 1), 0x07);
  console.Pause(250);
  // The pause is only counted by the fake clock, so the test does not wait.
  EXPECT_EQ(clock.PausedMilliseconds(), 250);
}

}  // namespace
}  // namespace tarno
