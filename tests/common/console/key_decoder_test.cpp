// SPDX-License-Identifier: MIT
#include "common/console/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/testing/fake_clock.h"

namespace tarno {
namespace {

// Decodes bytes that all arrived at once, then lets the ESC wait run out.
std::vector<int> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.Feed(bytes, 1000);
  // The first loop takes the keys that are complete on arrival, at 1000. The second asks again
  // once the wait is over and so gets an ESC that was held back in case a sequence followed.
  std::vector<int> keys;
  while (auto key = decoder.Next(1000)) keys.push_back(*key);
  while (auto key = decoder.Next(1000 + KeyDecoder::kEscapeWaitMs)) keys.push_back(*key);
  return keys;
}

// The offset keeps extended keys apart from characters: 72 alone is 'H', X(72) is the up arrow.
constexpr int X(int scan) { return kExtendedKey + scan; }

TEST(KeyDecoder, BytesToKeys) {
  // Some rows guard against a plausible wrong answer. The smiley U+263A has code 1 in code page
  // 437, which would read as Ctrl+A, so it gives no key. In the broken UTF-8, C3 lacks its second
  // byte and is dropped, but the '(' after it is kept. The modifier in "1;5C" is ignored, leaving
  // a plain right arrow.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"printable", "aZ ~", {'a', 'Z', ' ', '~'}},
      {"cr ends a line", "a\r", {'a', kKeyEnter}},
      {"lf ends a line", "a\n", {'a', kKeyEnter}},
      {"cr lf is one line end", "a\r\nb\n\n", {'a', kKeyEnter, 'b', kKeyEnter, kKeyEnter}},
      {"backspace 127", "\x7f", {kKeyBackspace}},
      {"backspace 8", "\b", {kKeyBackspace}},
      {"control keys", "\x01\x04\x06\x13\t", {1, 4, 6, 19, 9}},
      {"e acute", "\xc3\xa9", {130}},
      {"box corner", "\xe2\x95\x94", {0xC9}},
      {"not in the code page", "a\xe2\x82\xacz", {'a', 'z'}},  // the euro sign
      {"smiley glyph is no ctrl+a", "\xe2\x98\xba", {}},
      {"broken utf-8",
       "\xc3(\xff",
       {
           '(',
       }},
      {"esc alone", "\x1b", {kKeyEscape}},
      {"esc esc", "\x1b\x1b", {kKeyEscape, kKeyEscape}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {X(72), X(80), X(77), X(75)}},
      {"application arrows", "\x1bOA\x1bOD", {X(72), X(75)}},
      {"modified arrow", "\x1b[1;5C", {X(77)}},
      {"home end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {X(71), X(79), X(71), X(79)}},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {X(82), X(83), X(73), X(81)}},
      {"function keys",
       "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~",
       {X(59), X(62), X(63), X(68), X(134)}},
      {"linux console f1", "\x1b[[A", {X(59)}},
      {"unknown sequence dropped",
       "\x1b[?1;2c"
       "x",
       {'x'}},
      {"alt letter", "\x1bx", {X(45)}},
      {"esc then enter", "\x1b\r", {kKeyEscape, kKeyEnter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoder, EscAloneOnlyAfter50Milliseconds) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.Next(100), std::nullopt);
  EXPECT_EQ(decoder.Next(149), std::nullopt);
  // 100 plus the wait of 50. A caller can sleep until then; with nothing held back there is no
  // deadline.
  EXPECT_EQ(decoder.Deadline(), 150);
  EXPECT_EQ(decoder.Next(150), kKeyEscape);
  EXPECT_EQ(decoder.Deadline(), std::nullopt);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsStillOneKey) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.Next(130), std::nullopt);
  // Each byte starts the wait anew: the '[' at 130 moves the end from 150 to 180, so the 'A' at
  // 175 still completes the arrow.
  decoder.Feed("[", 130);
  EXPECT_EQ(decoder.Next(175), std::nullopt);  // 45 ms after the last byte: still waiting
  decoder.Feed("A", 175);
  EXPECT_EQ(decoder.Next(175), X(72));
  EXPECT_EQ(decoder.Next(1000), std::nullopt);  // never ESC plus letters
}

TEST(KeyDecoder, AnUnfinishedSequenceThatTimesOutIsDropped) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1;", 0);
  // The wait ended at 50, so the four bytes are dropped and not turned into keys. Were the
  // sequence still open at 70, the 'q' would be swallowed as its final byte.
  EXPECT_EQ(decoder.Next(60), std::nullopt);
  decoder.Feed("q", 70);
  EXPECT_EQ(decoder.Next(70), 'q');
}

// Bytes that arrive after given gaps; reading advances the fake clock, never sleeps.
class FakeBytes : public ByteSource {
 public:
  explicit FakeBytes(FakeClock& clock) : clock_(clock) {}
  // Only Read counts the gap down; time that a test adds to the clock itself does not shorten it.
  void After(int ms, std::string bytes) { script_.push_back({ms, std::move(bytes)}); }
  // Three answers: nullopt when the script is used up, an empty string for a timeout, otherwise
  // the bytes. A negative timeout waits out the whole gap.
  std::optional<std::string> Read(int timeout_ms) override {
    ++reads_;
    if (script_.empty()) return std::nullopt;
    auto& next = script_.front();
    // With a gap of 200 and a timeout of 50, the clock moves 50, a gap of 150 remains and nothing
    // is delivered. A gap equal to the timeout does deliver.
    if (timeout_ms >= 0 && next.gap > timeout_ms) {
      clock_.Advance(timeout_ms);
      next.gap -= timeout_ms;
      return std::string();
    }
    clock_.Advance(next.gap);
    // Taken out before pop_front destroys the item that `next` refers to.
    std::string bytes = std::move(next.bytes);
    script_.pop_front();
    return bytes;
  }
  int reads_ = 0;

 private:
  struct Item {
    int gap;
    std::string bytes;
  };
  // The key source under test gets the same clock, so time spent in Read also runs down its ESC
  // wait.
  FakeClock& clock_;
  std::deque<Item> script_;
};

TEST(DecodingKeySource, EscThenALetterLaterAreTwoKeys) {
  FakeClock clock;
  FakeBytes bytes(clock);
  bytes.After(0, "\x1b");
  bytes.After(200, "[");
  DecodingKeySource keys(bytes, clock);
  const auto start = clock.MonotonicMilliseconds();
  EXPECT_EQ(keys.ReadKey(), kKeyEscape);
  EXPECT_EQ(clock.MonotonicMilliseconds() - start, 50);  // waited exactly the ESC time
  EXPECT_EQ(keys.ReadKey(), '[');
  EXPECT_EQ(keys.ReadKey(), kEndOfInput);
  // The end of input lasts: asking again gives the same answer.
  EXPECT_EQ(keys.ReadKey(), kEndOfInput);
}

TEST(DecodingKeySource, AnArrowInTwoReadsWithinTheWait) {
  FakeClock clock;
  FakeBytes bytes(clock);
  bytes.After(5, "\x1b[");
  // 30 ms is within the 50 ms wait, so both reads make one left arrow. The next read brings two
  // keys, and the Enter has to be kept for the following call.
  bytes.After(30, "D");
  bytes.After(10, "\xc3\xa9\r");
  DecodingKeySource keys(bytes, clock);
  EXPECT_EQ(keys.ReadKey(), X(75));
  EXPECT_EQ(keys.ReadKey(), 130);
  EXPECT_EQ(keys.ReadKey(), kKeyEnter);
}

TEST(DecodingKeySource, KeyWaitingNeverBlocksAndKeepsTheKey) {
  FakeClock clock;
  FakeBytes bytes(clock);
  bytes.After(100, "y");
  DecodingKeySource keys(bytes, clock);
  EXPECT_FALSE(keys.KeyWaiting());  // the key is 100 ms away: no wait for it
  // The clock has not moved, so the key source asked for bytes with no waiting time.
  EXPECT_EQ(clock.MonotonicMilliseconds(), 0);
  EXPECT_EQ(keys.ReadKey(), 'y');

  bytes.After(0, "\x1b");
  bytes.After(1000, "z");
  EXPECT_FALSE(keys.KeyWaiting());  // a lone ESC is no key before its 50 ms are up
  clock.Advance(50);
  EXPECT_TRUE(keys.KeyWaiting());
  // Asked twice to show that looking does not take the key.
  EXPECT_TRUE(keys.KeyWaiting());
  EXPECT_EQ(keys.ReadKey(), kKeyEscape);
  EXPECT_EQ(keys.ReadKey(), 'z');
}

TEST(DecodingKeySource, AnEscAtTheEndOfInputIsStillEsc) {
  FakeClock clock;
  FakeBytes bytes(clock);
  bytes.After(0, "a\x1b");
  DecodingKeySource keys(bytes, clock);
  EXPECT_EQ(keys.ReadKey(), 'a');
  // No byte can follow to make a sequence of it, so the held ESC must come out before the end of
  // input is told.
  EXPECT_EQ(keys.ReadKey(), kKeyEscape);
  EXPECT_EQ(keys.ReadKey(), kEndOfInput);
  EXPECT_FALSE(keys.KeyWaiting());
}

}  // namespace
}  // namespace tarno
