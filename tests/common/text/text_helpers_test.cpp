// SPDX-License-Identifier: MIT
// BoundedText, code page 437 and the integer syntax: the small text helpers that
// every file format and screen of both programs rests on.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "common/text/bounded_text.h"
#include "common/text/code_page_437.h"
#include "common/text/integer_syntax.h"
#include "common/text/shown_text.h"

namespace tarno {
namespace {

// ---- BoundedText ----

TEST(BoundedText, AssignAndAppendKeepTheFirstCharactersUpToTheMaximum) {
  BoundedText text(5);
  text = "abcdefgh";
  EXPECT_EQ(text.Str(), "abcde");
  text = "ab";
  // Only three of the five characters still fit: "ab" and "cde" make the maximum of 5, and the
  // rest is dropped without an error.
  text.Append("cdefg");
  EXPECT_EQ(text.Str(), "abcde");
  text.Append('z');
  text.Append("more");
  EXPECT_EQ(text.Str(), "abcde");
  EXPECT_EQ(text.Length(), 5u);
  text.Clear();
  text.Append('q');
  EXPECT_EQ(text.Str(), "q");

  BoundedText full;  // 255
  full = std::string(300, 'x');
  EXPECT_EQ(full.Length(), 255u);
  BoundedText given(3, "hello");
  EXPECT_EQ(given.Str(), "hel");
}

// The limits are clamped when the object is built, so a maximum of 0 still gives a text that holds
// one character, and 1000 gives one that holds 255.
TEST(BoundedText, MaximumIsClampedToOneTo255) {
  EXPECT_EQ(BoundedText(0).Maximum(), 1u);
  EXPECT_EQ(BoundedText(1000).Maximum(), 255u);
  BoundedText one(0);
  one = "ab";
  EXPECT_EQ(one.Str(), "a");
}

TEST(BoundedText, KeepsEveryByteValue) {
  std::string bytes;
  // The values 1 to 255 fill the default maximum of 255 exactly, which leaves no room for 0; that
  // byte has its own check below.
  for (int i = 0; i < 255; ++i) bytes.push_back(static_cast<char>(i + 1));
  BoundedText text;
  text = bytes;
  EXPECT_EQ(text.Str(), bytes);
  // The length is given because a string built from the bare literal would end at the zero byte
  // and hold only "a".
  std::string with_nul("a\0b", 3);
  text = with_nul;
  EXPECT_EQ(text.Length(), 3u);
}

// The two helpers differ when the text is too long: FixedField cuts "ABCDEFGH" to five characters,
// while RightAligned returns "123456" whole even for a width of 3, so its result can be wider than
// asked.
TEST(FixedField, CutsOrFillsWithSpacesToTheWidth) {
  EXPECT_EQ(FixedField("ABC", 6), "ABC   ");
  EXPECT_EQ(FixedField("ABCDEFGH", 5), "ABCDE");
  EXPECT_EQ(FixedField("", 3), "   ");
  EXPECT_EQ(FixedField("ABC", 0), "");
  EXPECT_EQ(RightAligned("12", 5), "   12");
  EXPECT_EQ(RightAligned("123456", 3), "123456");
}

// ---- Code page 437 ----

TEST(CodePage437, TableRoundTripsEveryByte) {
  // 0 shows as a blank, like 32, so it comes back as 32; every other byte is its own glyph.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<unsigned char>(b))), b) << "byte " << b;
  }
  // The loop starts at 1 because a 0 would come back as 32 and break the comparison of the whole
  // string.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp437ToUtf8(all);
  EXPECT_TRUE(IsValidUtf8(utf8));
  EXPECT_EQ(Utf8ToCp437(utf8), all);
}

TEST(CodePage437, Glyphs) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {
      {1, U'\u263A'},    {2, U'\u263B'},    {3, U'\u2665'},    {127, U'\u2302'},  {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xFF, U'\u00A0'}, {0x82, U'\u00E9'}, {'A', U'A'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << "byte " << int(c.byte);
  }
  EXPECT_EQ(Cp437ToUtf8("\x01\xCD"), "\u263A\u2550");
}

TEST(CodePage437, Utf8ToCodePage) {
  EXPECT_EQ(Utf8ToCp437("\u00E9"), std::string(1, '\x82'));  // é is 130
  EXPECT_EQ(Utf8ToCp437("caf\u00E9.txt"), "caf\x82.txt");
  // A character without a place in the code page becomes an underscore by default. A replacement
  // of 0, as in the next line, drops the character instead of writing a zero byte.
  EXPECT_EQ(Utf8ToCp437("a\u20ACb"), "a_b");  // the euro sign is not in the code page
  EXPECT_EQ(Utf8ToCp437("a\u20ACb", 0), "ab");
  // Here a missing character is reported as -1, which no byte value from 0 to 255 can be confused
  // with.
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  // Not valid UTF-8: byte for byte, the whole text.
  const std::string invalid[] = {"caf\xE9",      "\xC3",       "\xC0\xAF",
                                 "\xED\xA0\x80", "ok\xFF\xFE", "\xE2\x94"};
  // The cases include sequences cut short, the overlong form C0 AF and the encoded surrogate ED A0
  // 80. One bad sequence makes the whole text count as code page bytes: in "ok\xFF\xFE" the
  // letters and the two last bytes all come back unchanged.
  for (const std::string& text : invalid) {
    EXPECT_FALSE(IsValidUtf8(text)) << text;
    EXPECT_EQ(Utf8ToCp437(text), text) << text;
  }
}

TEST(AsciiCasing, OnlyAsciiLettersChange) {
  std::string all;
  // All 256 values are present, 0 included, so the index b into the results below is also the byte
  // that went in.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string upper = UpperCased(all);
  const std::string lower = LowerCased(all);
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(upper[b], (b >= 'a' && b <= 'z') ? char(b - 32) : c) << "byte " << b;
    EXPECT_EQ(lower[b], (b >= 'A' && b <= 'Z') ? char(b + 32) : c) << "byte " << b;
  }
  std::string text = "files.bbs \x82\x87";
  UpperCaseInPlace(text);
  EXPECT_EQ(text, "FILES.BBS \x82\x87");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Files.BBS", "fILES.bbs"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\x82", "\x90"));  // é and É are not folded
  EXPECT_FALSE(EqualsIgnoringAsciiCase("abc", "abcd"));
}

// ---- Integer syntax ----

TEST(ShownText, OnlyControlCharactersBecomeQuestionMarks) {
  // The explicit length of 10 carries the text past its zero byte. Only the escape byte itself is
  // replaced, so the "[2J" after it stays as plain text.
  EXPECT_EQ(ShownText(std::string("A\0B\tC\x1b[2J\x1f", 10)), "A?B?C?[2J?");
  // DEL and the code page's upper half are glyphs on the PC screen: kept.
  EXPECT_EQ(ShownText(" ~\x7f\x80\xff"), " ~\x7f\x80\xff");
}

// What reaches a terminal from the converter's reports and messages: code page 437
// names, UTF-8 host paths and the glyphs of the first, mixed on one line.
TEST(TerminalText, EveryControlCharacterBecomesAQuestionMark) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"D:\\\x1b]0;owned\x07\\", "D:\\?]0;owned?\\"},  // a title sequence
      {std::string("A\0B\tC\rD\nE\x1a"
                   "F\x7f"
                   "G",
                   13),
       "A?B?C?D?E?F?G"},
      {"\x9b"
       "2J and \x80",
       "?2J and ?"},  // C1 bytes of code page 437 text
      {"\xc2\x9b"
       "2J",
       "?2J"},  // C1 as a UTF-8 character
      {"caf\xc3\xa9 \xe2\x86\x90 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x86\x90 \xf0\x9f\x98\x80"},
      {"\xa0\xe9\xff", "\xa0\xe9\xff"},  // code page 437 letters above 159
      {"\xe2\x86", "\xe2?"},             // a cut character: bytes, C1 ones go
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.text;
  EXPECT_TRUE(HoldsControlCharacter("A\x1b"));
  EXPECT_TRUE(HoldsControlCharacter("A\x7f"));
  EXPECT_FALSE(HoldsControlCharacter("A\tB \x80\xff"));
  EXPECT_EQ(WithoutControlCharacters("A\tB\x1b\x80"), "A?B?\x80");
}

// Each row gives a text, the range it must fit and the value, or none when it is refused. A sign
// comes before the "$", so "-$10" is -16. The same digits can pass in one range and fail in the
// other: 32768 is refused for 16 bits and accepted for 32. The last two rows have far more digits
// than 32 bits hold and must be refused, not wrapped around.
TEST(IntegerSyntax, Table) {
  const std::optional<std::int32_t> none;
  const struct {
    const char* text;
    IntegerRange range;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"12", IntegerRange::k16Bit, 12},
      {" 12", IntegerRange::k16Bit, 12},
      {"   7", IntegerRange::k32Bit, 7},
      {"+5", IntegerRange::k16Bit, 5},
      {"-5", IntegerRange::k16Bit, -5},
      {"007", IntegerRange::k16Bit, 7},
      {"$1F", IntegerRange::k16Bit, 31},
      {"$1f", IntegerRange::k16Bit, 31},
      {"-$10", IntegerRange::k16Bit, -16},
      {"$7FFF", IntegerRange::k16Bit, 32767},
      {"", IntegerRange::k16Bit, none},
      {"   ", IntegerRange::k16Bit, none},
      {"+", IntegerRange::k16Bit, none},
      {"-", IntegerRange::k16Bit, none},
      {"$", IntegerRange::k16Bit, none},
      {"12 ", IntegerRange::k16Bit, none},  // nothing may follow
      {"1 2", IntegerRange::k16Bit, none},
      {"- 5", IntegerRange::k16Bit, none},
      {"++5", IntegerRange::k16Bit, none},
      {"x", IntegerRange::k16Bit, none},
      {"1e3", IntegerRange::k16Bit, none},
      {"1.5", IntegerRange::k16Bit, none},
      {"$G", IntegerRange::k16Bit, none},
      {"12a", IntegerRange::k16Bit, none},   // hex digits only after "$"
      {"\t12", IntegerRange::k16Bit, none},  // only spaces lead
      {"32767", IntegerRange::k16Bit, 32767},
      {"32768", IntegerRange::k16Bit, none},
      {"-32768", IntegerRange::k16Bit, -32768},
      {"-32769", IntegerRange::k16Bit, none},
      {"32768", IntegerRange::k32Bit, 32768},
      {"2147483647", IntegerRange::k32Bit, 2147483647},
      {"2147483648", IntegerRange::k32Bit, none},
      {"-2147483648", IntegerRange::k32Bit, INT32_MIN},
      {"-2147483649", IntegerRange::k32Bit, none},
      {"$7FFFFFFF", IntegerRange::k32Bit, 2147483647},
      {"99999999999999999999999", IntegerRange::k32Bit, none},
      {"$FFFFFFFFFFFFFFFFFFFF", IntegerRange::k32Bit, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInteger(c.text, c.range), c.expected)
        << "input \"" << c.text << "\" (" << (c.range == IntegerRange::k16Bit ? 16 : 32)
        << " bits)";
  }
}

}  // namespace
}  // namespace tarno
