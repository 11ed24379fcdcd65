// SPDX-License-Identifier: MIT
#include "common/text/code_page_437.h"

#include <array>
#include <unordered_map>

namespace tarno {
namespace {

// Eight code points a row, as the code page is usually printed.
// clang-format off
constexpr std::array<char32_t, 256> kTable = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  // Built on the first call and never freed, so it can still be used while other static objects
  // are destroyed at exit.
  static const auto* reverse = [] {
    auto* map = new std::unordered_map<char32_t, unsigned char>;
    // Byte 0 is left out because its table entry is a space, the same as that of byte 32. Counting
    // down lets the lower byte win should a code point stand in the table twice.
    for (int i = 255; i >= 1; --i) (*map)[kTable[i]] = static_cast<unsigned char>(i);
    (*map)[U' '] = 32;  // 0 also shows as a blank, but a blank is 32
    (*map)[U'\0'] = 0;
    return map;
  }();
  return *reverse;
}

}  // namespace

// Gives the length that a lead byte announces, or 0 for a byte that cannot start a sequence. The
// bytes after it are for the caller to check.
std::size_t Utf8SequenceLength(unsigned char lead) {
  // The lead bytes of well-formed sequences; 0x80-0xC1 and 0xF5-0xFF never lead one.
  struct LeadRange {
    unsigned char first;
    unsigned char last;
    std::size_t length;
  };
  constexpr LeadRange kLeadRanges[] = {
      {0x00, 0x7F, 1}, {0xC2, 0xDF, 2}, {0xE0, 0xEF, 3}, {0xF0, 0xF4, 4}};
  for (const LeadRange& range : kLeadRanges) {
    if (lead >= range.first && lead <= range.last) return range.length;
  }
  return 0;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when it is not valid.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& out) {
  // Going through unsigned char matters where char is signed: 0xC3 would otherwise widen to a
  // negative number. The index is not checked here, so i must lie below text.size() on entry.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  std::size_t length;
  char32_t value;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  length = Utf8SequenceLength(b0);
  if (length == 0) return 0;
  // Strips the length marker from the lead byte: the mask is 0x1F for two bytes, 0x0F for three
  // and 0x07 for four.
  value = b0 & (0x7F >> length);
  // Must come before the loop, which would otherwise read past the end of a sequence cut short.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // Refuses values written longer than needed, surrogates, and values above 0x10FFFF. E0 80 80 has
  // a good lead and good continuations but decodes to 0, below 0x800. Two-byte forms need no such
  // test, as the leads 0xC0 and 0xC1 are already refused.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  // Written only on success, so a failed decode leaves the caller's value as it was.
  out = value;
  return length;
}

// Splits the code point into groups of six bits, lowest last, behind a lead byte that tells the
// length. U+2302 becomes E2 8C 82. The value is not checked, so the caller must pass a real code
// point.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (u >> 18)));
    out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

char32_t Cp437ToUnicode(unsigned char c) { return kTable[c]; }

int UnicodeToCp437(char32_t u) {
  const auto& reverse = ReverseTable();
  auto it = reverse.find(u);
  // -1 marks a character the code page lacks, since 0 is itself a valid byte.
  return it == reverse.end() ? -1 : it->second;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // A lower bound only: bytes outside printable ASCII can take up to three bytes each, and the
  // string then grows.
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // All other bytes go through the table, control codes included: byte 10 becomes U+25D9 and not
    // a line feed, and byte 127 becomes U+2302.
    if (b >= 32 && b < 127) {
      out.push_back(c);
    } else {
      AppendUtf8(out, kTable[b]);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  char32_t u = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = DecodeUtf8(text, i, u);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8ToCp437(std::string_view text, char missing) {
  // One bad sequence makes the whole text come back byte for byte, even the parts that would
  // decode.
  if (!IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  char32_t u = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = DecodeUtf8(text, i, u);
    // n cannot be 0 here because the text was checked above; otherwise the loop would never
    // advance.
    i += n;
    // ASCII skips the reverse table, which has no entry for most control codes. Without this a
    // line feed would count as missing.
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    int b = UnicodeToCp437(u);
    if (b >= 0) {
      // A missing character of 0 drops what the code page lacks, so the result may hold fewer
      // characters than the text.
      out.push_back(static_cast<char>(b));
    } else if (missing != 0) {
      out.push_back(missing);
    }
  }
  return out;
}

std::string UpperCased(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out);
  return out;
}

std::string LowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = UpperAscii(c);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The loop indexes both texts by the length of a, so unequal lengths must be turned away first.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace tarno
