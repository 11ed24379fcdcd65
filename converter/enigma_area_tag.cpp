// SPDX-License-Identifier: MIT
#include "converter/enigma_area_tag.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text/code_page_437.h"

namespace tarno {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The most UTF-8 bytes of a title that ENiGMA keeps (a file name's length).
constexpr std::size_t kMostTitleBytes = 255;

// The code points of bytes read as UTF-8 the way node reads a file: a byte that starts
// no valid sequence, and a sequence cut short, each give one U+FFFD.
std::u32string DecodedAsUtf8(std::string_view bytes) {
  std::u32string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++at;
      continue;
    }
    int needed = 0;
    char32_t code = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      code = lead & 0x0Fu;
      if (lead == 0xE0) lowest = 0xA0;
      if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      code = lead & 0x07u;
      if (lead == 0xF0) lowest = 0x90;
      if (lead == 0xF4) highest = 0x8F;
    } else {
      out.push_back(kReplacement);
      ++at;
      continue;
    }
    std::size_t next = at + 1;
    bool whole = true;
    for (int i = 0; i < needed; ++i, ++next) {
      if (next >= bytes.size()) {
        whole = false;
        break;
      }
      const auto byte = static_cast<unsigned char>(bytes[next]);
      if (byte < lowest || byte > highest) {
        whole = false;
        break;
      }
      lowest = 0x80;
      highest = 0xBF;
      code = (code << 6) | (byte & 0x3Fu);
    }
    // A broken sequence is one replacement; the byte that broke it is read again.
    out.push_back(whole ? code : kReplacement);
    at = next;
  }
  return out;
}

std::size_t Utf8Length(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// JavaScript's white space, as String.prototype.trim takes it.
bool IsScriptSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::u32string Trimmed(const std::u32string& text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && IsScriptSpace(text[first])) ++first;
  while (end > first && IsScriptSpace(text[end - 1])) --end;
  return text.substr(first, end - first);
}

char32_t AsciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The small letter of a capital as JavaScript's toLowerCase gives it, for the scripts a
// code page 437 title read as UTF-8 reaches in two bytes: ASCII, Latin Extended-A
// (left after the accents go: only the dotless and ligature forms are letters of
// their own), Greek, Cyrillic and Armenian. Other characters stay as they are.
char32_t SmallLetter(char32_t c) {
  if (c < 0x80) return AsciiLower(c);
  const auto even_to_odd = [&](char32_t from, char32_t to) {
    return c >= from && c <= to && (c - from) % 2 == 0;
  };
  if (c == 0x370 || c == 0x372 || c == 0x376) return c + 1;
  if (c == 0x37F) return 0x3F3;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 0x25;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 0x3F;
  if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 0x20;
  if (c == 0x3CF) return 0x3D7;
  if (even_to_odd(0x3D8, 0x3EE)) return c + 1;
  if (c == 0x3F4) return 0x3B8;
  if (c == 0x3F7 || c == 0x3FA) return c + 1;
  if (c == 0x3F9) return 0x3F2;
  if (c >= 0x3FD && c <= 0x3FF) return c - 0x82;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (even_to_odd(0x460, 0x480) || even_to_odd(0x48A, 0x4BE) || even_to_odd(0x4D0, 0x52E))
    return c + 1;
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CD && (c - 0x4C1) % 2 == 0) return c + 1;
  if (c >= 0x531 && c <= 0x556) return c + 0x30;
  return c;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with a superscript 1, 2, 3), in any case,
// alone or before a dot: a name DOS keeps for a device.
bool IsDeviceName(const std::u32string& text) {
  const std::size_t dot = text.find(U'.');
  const std::u32string name = text.substr(0, dot);
  std::u32string lower;
  for (const char32_t c : name) lower.push_back(AsciiLower(c));
  if (lower == U"con" || lower == U"prn" || lower == U"aux" || lower == U"nul") return true;
  if (lower.size() != 4 || (lower.substr(0, 3) != U"com" && lower.substr(0, 3) != U"lpt"))
    return false;
  const char32_t last = lower[3];
  return (last >= '0' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

void DropTrailingDotsAndBlanks(std::u32string& text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// What is left of a title as a file name: the characters no file name holds taken out.
std::u32string AsFileName(const std::u32string& title) {
  static constexpr std::u32string_view kIllegal = U"/?<>\\:*|\"";
  std::u32string name;
  for (const char32_t c : title) {
    if (kIllegal.find(c) != std::u32string_view::npos) continue;
    if (c <= 0x1F || (c >= 0x80 && c <= 0x9F)) continue;
    name.push_back(c);
  }
  if (name.find_first_not_of(U'.') == std::u32string::npos) name.clear();
  if (IsDeviceName(name)) name.clear();
  DropTrailingDotsAndBlanks(name);
  std::size_t bytes = 0;
  std::size_t kept = 0;
  while (kept < name.size() && bytes + Utf8Length(name[kept]) <= kMostTitleBytes)
    bytes += Utf8Length(name[kept++]);
  name.resize(kept);
  DropTrailingDotsAndBlanks(name);
  if (IsDeviceName(name)) name.clear();
  return name;
}

// The Latin letters of Latin-1 and Latin Extended-A without their accents, as their
// Unicode decompositions give them ("\u00E9" gives "e"; "\u00DF" "ss", "\u0152" "Oe"
// and the letters with a stroke their base letter); empty for every other character.
std::string_view Unaccented(char32_t c) {
  static constexpr std::string_view kLatin1[] = {
      "A", "A", "A", "A", "A", "A", "Ae", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
      "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "Th", "ss",
      "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
      "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
  static constexpr std::string_view kExtendedA[] = {
      "A", "a", "A",  "a",  "A", "a", "C", "c", "C", "c",  "C", "c", "C", "c", "D", "d",
      "D", "d", "E",  "e",  "E", "e", "E", "e", "E", "e",  "E", "e", "G", "g", "G", "g",
      "G", "g", "G",  "g",  "H", "h", "H", "h", "I", "i",  "I", "i", "I", "i", "I", "i",
      "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L",  "l", "L", "l", "L", "l", "L",
      "l", "L", "l",  "N",  "n", "N", "n", "N", "n", "'n", "N", "n", "O", "o", "O", "o",
      "O", "o", "Oe", "oe", "R", "r", "R", "r", "R", "r",  "S", "s", "S", "s", "S", "s",
      "S", "s", "T",  "t",  "T", "t", "T", "t", "U", "u",  "U", "u", "U", "u", "U", "u",
      "U", "u", "U",  "u",  "W", "w", "Y", "y", "Y", "Z",  "z", "Z", "z", "Z", "z", "s"};
  if (c >= 0xC0 && c <= 0xFF) return kLatin1[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) return kExtendedA[c - 0x100];
  return {};
}

bool IsCombiningMark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x20D0 && c <= 0x20FF);
}

enum class Kind : std::uint8_t { kUpper, kLower, kDigit, kOther, kBreak, kSymbol };

Kind KindOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return Kind::kUpper;
  if (c >= 'a' && c <= 'z') return Kind::kLower;
  if (c >= '0' && c <= '9') return Kind::kDigit;
  if (c <= 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
      (c >= 0x7B && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
      c == 0x1680 || c == 0x180E || c == 0x3000 || c == 0xFEFF)
    return Kind::kBreak;
  if ((c >= 0xC0 && c <= 0xDE)) return Kind::kUpper;  // (× is a break, above)
  if (c >= 0xDF && c <= 0xFF) return Kind::kLower;
  // Dingbats and characters past the first plane are words of their own.
  if ((c >= 0x2700 && c <= 0x27BF) || c > 0xFFFF) return Kind::kSymbol;
  return Kind::kOther;  // another script's letter, U+FFFD: taken as a small letter
}

// The words of a text, as lodash's words() finds them in a text that holds more than
// letters, digits and blanks (in one that does not, both ways give the same words).
std::vector<std::u32string> Words(const std::u32string& text) {
  const std::size_t n = text.size();
  std::vector<Kind> kinds(n);
  for (std::size_t i = 0; i < n; ++i) kinds[i] = KindOf(text[i]);
  const auto kind_at = [&](std::size_t i) { return i < n ? kinds[i] : Kind::kBreak; };
  const auto is = [&](std::size_t i, Kind kind) { return i < n && kinds[i] == kind; };
  const auto small = [&](std::size_t i) { return is(i, Kind::kLower) || is(i, Kind::kOther); };
  const auto capital_or_other = [&](std::size_t i) {
    return is(i, Kind::kUpper) || is(i, Kind::kOther);
  };
  const auto run_of = [&](std::size_t i, auto&& in_run) {
    while (i < n && in_run(i)) ++i;
    return i;
  };
  // A word character as \b sees one.
  const auto word_character = [&](std::size_t i) {
    return i < n &&
           (kinds[i] == Kind::kUpper || kinds[i] == Kind::kLower || kinds[i] == Kind::kDigit ||
            text[i] == '_') &&
           text[i] < 0x80;
  };

  // An ordinal at i: digits whose last is followed by the two letters of its suffix
  // ("1st", "2ND", "4th"; "11th" is none), then a word's end or a letter of the other
  // case or "_".
  const auto ordinal_end = [&](std::size_t i, bool capitals) -> std::size_t {
    const std::size_t digits_end = run_of(i, [&](std::size_t j) { return is(j, Kind::kDigit); });
    if (digits_end == i || digits_end + 1 >= n) return 0;
    const char32_t digit = text[digits_end - 1];
    const char32_t* suffix = digit == '1'   ? U"st"
                             : digit == '2' ? U"nd"
                             : digit == '3' ? U"rd"
                                            : U"th";
    for (int k = 0; k < 2; ++k) {
      const char32_t want = capitals ? suffix[k] - 32 : suffix[k];
      if (text[digits_end + k] != want) return 0;
    }
    const std::size_t end = digits_end + 2;
    const bool boundary = !word_character(end);
    const bool other_case = end < n && (capitals ? (text[end] >= 'a' && text[end] <= 'z')
                                                 : (text[end] >= 'A' && text[end] <= 'Z'));
    return boundary || other_case || (end < n && text[end] == '_') ? end : 0;
  };

  std::vector<std::u32string> words;
  std::size_t at = 0;
  while (at < n) {
    std::size_t end = 0;
    // A capital or none, small letters, then a break, a capital or the end.
    {
      std::size_t from = at + (is(at, Kind::kUpper) && is(at + 1, Kind::kLower) ? 1 : 0);
      if (is(from, Kind::kLower)) {
        const std::size_t stop = run_of(from, [&](std::size_t j) { return is(j, Kind::kLower); });
        if (stop == n || kind_at(stop) == Kind::kBreak || is(stop, Kind::kUpper)) end = stop;
      }
    }
    // Capitals (or other letters), then a break, a capital before a small letter, or
    // the end; as many as leave that behind.
    if (end == 0 && capital_or_other(at)) {
      const std::size_t stop = run_of(at, capital_or_other);
      for (std::size_t k = stop; k > at && end == 0; --k) {
        const bool ends_here =
            k == n || kind_at(k) == Kind::kBreak || (is(k, Kind::kUpper) && small(k + 1));
        if (ends_here) end = k;
      }
    }
    // A capital or none, then small (or other) letters.
    if (end == 0) {
      const std::size_t from = at + (is(at, Kind::kUpper) && small(at + 1) ? 1 : 0);
      if (small(from)) end = run_of(from, small);
    }
    // Capitals.
    if (end == 0 && is(at, Kind::kUpper))
      end = run_of(at, [&](std::size_t j) { return is(j, Kind::kUpper); });
    if (end == 0 && is(at, Kind::kDigit)) {
      end = ordinal_end(at, true);
      if (end == 0) end = ordinal_end(at, false);
      if (end == 0) end = run_of(at, [&](std::size_t j) { return is(j, Kind::kDigit); });
    }
    if (end == 0 && is(at, Kind::kSymbol)) end = at + 1;
    if (end == 0) {
      ++at;  // no word starts here
      continue;
    }
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

std::string EnigmaAreaTag(std::string_view title) {
  const std::u32string name = AsFileName(Trimmed(DecodedAsUtf8(title)));
  // Accents off first, then the apostrophes (one of which that takes off: "\u0149").
  std::u32string plain;
  for (const char32_t c : name) {
    if (IsCombiningMark(c)) continue;
    const std::string_view letters = Unaccented(c);
    if (letters.empty())
      plain.push_back(c);
    else
      for (const char letter : letters) plain.push_back(static_cast<char32_t>(letter));
  }
  std::erase_if(plain, [](char32_t c) { return c == '\'' || c == 0x2019; });
  std::string tag;
  for (const std::u32string& word : Words(plain)) {
    if (!tag.empty()) tag.push_back('_');
    for (const char32_t c : word) AppendUtf8(tag, SmallLetter(c));
  }
  return tag;
}

}  // namespace tarno
