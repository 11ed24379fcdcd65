// SPDX-License-Identifier: MIT
#pragma once
// Code page 437, the character set of the PC text screen and of every file the
// programs read and write, and the ASCII-only letter casing that DOS programs did.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarno {

// The Unicode glyph of a code page 437 byte. 1 to 31 and 127 give the glyphs the
// PC showed for them (smileys, arrows, the house); 0 shows as a blank and 0xFF as
// the no-break space.
char32_t Cp437ToUnicode(unsigned char c);
// The code page 437 byte for a Unicode character, or -1 when the code page lacks it.
// Every character that the table above gives maps back to its byte; U+0020 is 32.
int UnicodeToCp437(char32_t u);

// Whole texts. Utf8ToCp437 replaces a character the code page lacks by `missing`
// (or drops it when missing is 0); a text that is not valid UTF-8 comes back byte for byte.
std::string Cp437ToUtf8(std::string_view text);
std::string Utf8ToCp437(std::string_view text, char missing = '_');
bool IsValidUtf8(std::string_view text);

// The one UTF-8 coder. The length of the sequence a lead byte starts (1 for ASCII, 2 to
// 4), or 0 when the byte cannot start one.
std::size_t Utf8SequenceLength(unsigned char lead);
// Decodes one sequence at text[i]: its length, or 0 when it is not valid UTF-8.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& out);
void AppendUtf8(std::string& out, char32_t u);

// Upper- and lower-casing touch only a-z and A-Z; bytes above 127 stay as they are.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
std::string UpperCased(std::string_view text);
std::string LowerCased(std::string_view text);
void UpperCaseInPlace(std::string& text);
// Compares ignoring the case of ASCII letters only.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tarno
