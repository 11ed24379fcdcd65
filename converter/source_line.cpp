// SPDX-License-Identifier: MIT
#include "converter/source_line.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/dos/dos_time.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/listing_line.h"
#include "common/text/short_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarno {

void CleanSourceLine(std::string_view line, std::string& out) { CleanListingLine(line, out); }

std::string CleanSourceLine(std::string_view line) { return CleanListingLine(line); }

bool LooksLikeSize(std::string_view word) {
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ',')
      return false;
  }
  return digit;
}

LineClass ClassifyLine(std::string_view cleaned, std::string_view& text) {
  text = {};
  if (cleaned.empty()) return LineClass::kIgnored;
  if (FindSpace(cleaned) == std::string_view::npos) return LineClass::kIgnored;
  if (cleaned.front() == ' ') {
    if (cleaned.size() == 1) return LineClass::kIgnored;
    text = cleaned.substr(1);
    return LineClass::kContinuation;
  }
  return LineClass::kEntry;
}

LineClass ClassifyLine(std::string_view cleaned, std::string* text) {
  std::string_view view;
  const LineClass kind = ClassifyLine(cleaned, view);
  if (text != nullptr) text->assign(view);
  return kind;
}

namespace {

// The first `length` (at most 12) characters of `line` upper-cased, then spaces to 12.
void UpperNameField(std::string_view line, std::size_t length, char (&field)[kNameWidth]) {
  if constexpr (std::endian::native == std::endian::little) {
    if (line.size() >= kNameWidth) {
      // Eight and four bytes at a time: each byte from 'a' to 'z' loses its 32, every
      // other stays; the bytes past the name become spaces.
      auto upper = [](std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHighs = kOnes * 0x80;
        const std::uint64_t low7 = word & ~kHighs;
        const std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');
        const std::uint64_t past_z = low7 + kOnes * (0x80 - 'z' - 1);
        const std::uint64_t lower = from_a & ~past_z & ~word & kHighs;
        return word ^ (lower >> 2);
      };
      std::uint64_t head = 0;
      std::uint32_t tail = 0;
      std::memcpy(&head, line.data(), 8);
      std::memcpy(&tail, line.data() + 8, 4);
      const std::uint64_t spaces = 0x2020202020202020ULL;
      // Byte i of the 12 is kept when i < length.
      auto keep = [](std::size_t bytes) {
        return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
      };
      const std::uint64_t head_keep = keep(length);
      const std::uint64_t tail_keep = keep(length > 8 ? length - 8 : 0);
      head = (upper(head) & head_keep) | (spaces & ~head_keep);
      const std::uint64_t tail_word = (upper(tail) & tail_keep) | (spaces & ~tail_keep);
      const auto tail_bytes = static_cast<std::uint32_t>(tail_word);
      std::memcpy(field, &head, 8);
      std::memcpy(field + 8, &tail_bytes, 4);
      return;
    }
  }
  for (std::size_t i = 0; i < kNameWidth; ++i) {
    field[i] = i < length ? UpperAscii(line[i]) : ' ';
  }
}

// The name, the first `length` characters of `line`, into both name fields: stored
// whole, 12 characters each, the raw name's length cutting it.
void StoreName(std::string_view line, std::size_t length, ListingEntry& entry) {
  char field[kNameWidth];
  UpperNameField(line, length, field);
  std::memcpy(entry.rawName.Storage(), field, kNameWidth);
  entry.rawName.SetLength(length);
  std::memcpy(entry.name.Storage(), field, kNameWidth);
  entry.name.SetLength(kNameWidth);
}

}  // namespace

std::string_view CutEntryNameView(std::string_view line, ListingEntry& entry) {
  const std::size_t space = FindSpace(line);  // 0-based: position p - 1
  std::string_view name;
  std::string_view rest;
  if (space >= kNameWidth) {  // no space at all (npos) counts as one past the name
    // A name of 12 or more characters: the 13th character on (a separating space
    // included) stays at the head of the rest.
    name = line.substr(0, kNameWidth);
    rest = line.size() > kNameWidth ? line.substr(kNameWidth) : std::string_view{};
  } else {
    name = line.substr(0, space);
    rest = line.substr(space + 1);
  }
  StoreName(line, name.size(), entry);
  return rest;
}

std::string CutEntryName(std::string_view line, ListingEntry& entry) {
  return std::string(CutEntryNameView(line, entry));
}

std::string PadName(std::string_view name) { return FixedField(name, kNameWidth); }

namespace {

// The size field into `field`, exactly 8 characters (AlignSize): the last 8 characters
// that are not commas, after spaces. Each one is shifted in at the top of a word of
// spaces, so the field is stored once, whole (a load of it that follows finds one store
// to take it from, not eight).
void AlignSizeInto(std::string_view size, char* field) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word = 0x2020202020202020ULL;
    for (const char c : size) {
      if (c != ',') word = word >> 8 | std::uint64_t{static_cast<unsigned char>(c)} << 56;
    }
    std::memcpy(field, &word, kSizeWidth);
    return;
  }
  std::size_t kept = 0;
  // Only the last 8 characters without commas can be kept; walk from the end.
  for (std::size_t i = size.size(); i > 0 && kept < kSizeWidth; --i) {
    const char c = size[i - 1];
    if (c == ',') continue;
    field[kSizeWidth - 1 - kept] = c;
    ++kept;
  }
  std::memset(field, ' ', kSizeWidth - kept);
}

}  // namespace

std::string AlignSize(std::string_view size) {
  char field[kSizeWidth];
  AlignSizeInto(size, field);
  return std::string(field, kSizeWidth);
}

namespace {

// An aligned size field and a date (at most 8 characters) into their texts and into
// their columns after each column's leading space, each stored whole; with
// `eight_readable` the date's 8 bytes are copied whatever its length (inlined into the
// per-line cut, where they are known to be readable).
inline void SetSizeFieldAndDate(const char (&field)[kSizeWidth], std::string_view date,
                                ListingEntry& entry, bool eight_readable = false) {
  std::memcpy(entry.size.Storage(), field, kSizeWidth);
  entry.size.SetLength(kSizeWidth);
  char* const size_column = entry.sizeColumn.Storage();
  size_column[0] = ' ';
  std::memcpy(size_column + 1, field, kSizeWidth);
  entry.sizeColumn.SetLength(1 + kSizeWidth);
  const std::size_t date_length = std::min(date.size(), kDateWidth);
  char* const date_column = entry.dateColumn.Storage();
  date_column[0] = ' ';
  if (eight_readable || date_length == kDateWidth) {
    std::memcpy(entry.date.Storage(), date.data(), kDateWidth);
    std::memcpy(date_column + 1, date.data(), kDateWidth);
  } else {
    ShortCopy(entry.date.Storage(), date.data(), date_length);
    ShortCopy(date_column + 1, date.data(), date_length);
  }
  entry.date.SetLength(date_length);
  entry.dateColumn.SetLength(1 + date_length);
}

}  // namespace

void SetSizeAndDate(std::string_view size, std::string_view date, ListingEntry& entry) {
  char field[kSizeWidth];
  AlignSizeInto(size, field);
  SetSizeFieldAndDate(field, date, entry);
}

std::string DosDateText(std::uint32_t dos_time) {
  const DosDateTime when = UnpackDosTime(dos_time);
  char text[9];
  auto two = [](char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  two(text, when.month);
  text[2] = '-';
  two(text + 3, when.day);
  text[5] = '-';
  two(text + 6, when.year % 100);
  return std::string(text, 8);
}

void SetFileSizeAndDate(std::uint64_t bytes, std::uint32_t dos_time, ListingEntry& entry) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, bytes);
  SetSizeAndDate(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
                 DosDateText(dos_time), entry);
}

void CutSizeAndDate(std::string_view rest, ListingEntry& entry) {
  std::string_view r = TrimLeadingBlanks(rest);
  std::string_view size;
  std::size_t space = FindSpace(r);
  if (space != std::string_view::npos) {
    size = r.substr(0, space);
    r = TrimLeadingBlanks(r.substr(space + 1));
  }
  // The date is a fixed column of 8 characters, cut by width and never checked; the
  // description starts after the first space whatever the date's real length.
  const std::string_view date = r.substr(0, kDateWidth);
  space = FindSpace(r);
  if (space != std::string_view::npos) {
    entry.description = TrimLeadingBlanks(r.substr(space + 1));
  } else {
    entry.description = r;
  }
  SetSizeAndDate(size, date, entry);
}

namespace {

// Bit i: character i of the 64 at `window` is a space; the bits past the line's length
// are clear.
std::uint64_t SpacesOf(const char* window, std::size_t length) {
  std::uint64_t spaces = 0;
#if defined(__SSE2__)
  for (unsigned block = 0; block < kPlainEntryWindow / 16; ++block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + 16 * block));
    const auto hits =
        static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    spaces |= std::uint64_t{hits} << (16 * block);
  }
#else
  for (std::size_t i = 0; i < kPlainEntryWindow; ++i) {
    spaces |= std::uint64_t{window[i] == ' '} << i;
  }
#endif
  if (length < kPlainEntryWindow) spaces &= (std::uint64_t{1} << length) - 1;
  return spaces;
}

// Bits of the 16 characters at `word` that are digits, and those that are commas.
struct WordClasses {
  unsigned digits = 0;
  unsigned commas = 0;
};

WordClasses ClassesOf(const char* word) {
  WordClasses classes;
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word));
  // Signed compares: the bytes past 127 are negative, below '0'.
  const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                       _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  classes.digits = static_cast<unsigned>(_mm_movemask_epi8(digits));
  classes.commas =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
#else
  for (unsigned i = 0; i < 16; ++i) {
    classes.digits |= unsigned{word[i] >= '0' && word[i] <= '9'} << i;
    classes.commas |= unsigned{word[i] == ','} << i;
  }
#endif
  return classes;
}

}  // namespace

bool CutPlainEntry(std::string_view line, bool readable_after, ListingEntry& entry,
                   bool& size_given) {
  const std::size_t length = line.size();
  if (length == 0 || line.back() == ' ') return false;
  const char* window = line.data();
  char copy[kPlainEntryWindow];
  if (!readable_after && length < kPlainEntryWindow) {
    std::memset(copy, 0, sizeof copy);
    ShortCopy(copy, line.data(), length);
    window = copy;
  }
  const std::uint64_t spaces = SpacesOf(window, length);
  // A cleaned line has no run of spaces, so each field starts right after its space.
  if ((spaces & (spaces >> 1)) != 0) return false;
  // The name: up to its space, or 12 characters where there is none within them
  // (CutEntryNameView).
  const auto name_space = static_cast<std::size_t>(std::countr_zero(spaces));
  const bool name_cut = name_space < kNameWidth;
  const std::size_t name_length = name_cut ? name_space : std::min(length, kNameWidth);
  std::size_t size_start = name_cut ? name_space + 1 : name_length;
  size_start += (spaces >> size_start) & 1;  // a space after a name of 12
  // The first word after it (the size), then the date's column, then the description
  // (CutSizeAndDate on the rest).
  const std::uint64_t after = spaces & (~std::uint64_t{0} << size_start);
  const bool size_cut = after != 0;
  // Past the window a later space may still come.
  if (!size_cut && length > kPlainEntryWindow) return false;
  const std::size_t size_end =
      size_cut ? static_cast<std::size_t>(std::countr_zero(after)) : length;
  const std::uint64_t after_size = after & (after - 1);
  if (size_cut && after_size == 0 && length > kPlainEntryWindow) return false;
  const std::size_t date_start = size_cut ? size_end + 1 : size_start;
  const std::size_t description_start =
      after_size != 0 ? static_cast<std::size_t>(std::countr_zero(after_size)) + 1 : date_start;

  // The size hint of the report reads the same word (LooksLikeSize), which starts
  // within the first 14 characters.
  const std::size_t word_length = size_end - size_start;
  const WordClasses classes = ClassesOf(window + size_start);
  const unsigned word_bits = (1U << std::min<std::size_t>(word_length, 16)) - 1;
  size_given = word_length > 16 ? LooksLikeSize(line.substr(size_start, word_length))
                                : ((classes.digits | classes.commas) & word_bits) == word_bits &&
                                      (classes.digits & word_bits) != 0;

#if defined(__SSE2__)
  {
    // The name's 16 characters at once: a to z upper-cased, those past the name spaces,
    // stored whole into both fields (each has room for far more).
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(head, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(head, _mm_set1_epi8('z' + 1)));
    const __m128i upper = _mm_xor_si128(head, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    const __m128i in_name =
        _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       _mm_set1_epi8(static_cast<char>(name_length)));
    const __m128i field =
        _mm_or_si128(_mm_and_si128(in_name, upper), _mm_andnot_si128(in_name, _mm_set1_epi8(' ')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry.rawName.Storage()), field);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(entry.name.Storage()), field);
    entry.rawName.SetLength(name_length);
    entry.name.SetLength(kNameWidth);
  }
#else
  StoreName(line, name_length, entry);
#endif
  char field[kSizeWidth];
  const std::size_t size_length = size_cut ? word_length : 0;
  if (std::endian::native == std::endian::little && size_length != 0 && size_length <= kSizeWidth &&
      (classes.commas & word_bits) == 0) {
    // A size of at most 8 characters without commas: its word shifted to the top of a
    // word of spaces.
    std::uint64_t word = 0;
    std::memcpy(&word, window + size_start, 8);
    const auto shift = static_cast<unsigned>(8 * (kSizeWidth - size_length));
    const std::uint64_t kept = ~std::uint64_t{0} << shift;
    word = (word << shift) | (0x2020202020202020ULL & ~kept);
    std::memcpy(field, &word, kSizeWidth);
  } else {
    AlignSizeInto(line.substr(size_start, size_length), field);
  }
  const std::size_t date_length = std::min(length - date_start, kDateWidth);
  // From the window, whose 64 bytes may all be read.
  SetSizeFieldAndDate(field, std::string_view(window + date_start, date_length), entry,
                      date_start + kDateWidth <= kPlainEntryWindow);
  entry.description = line.substr(description_start);
  return true;
}

void TitleCaseInPlace(std::string& text) {
  const std::size_t length = text.size();
  for (char& c : text) c = LowerAscii(c);
  if (length == 0) return;
  text[0] = UpperAscii(text[0]);
  // A word after a space is capitalised unless it is one letter long; positions past
  // the end count as spaces, so a single letter at the end stays small too.
  for (std::size_t i = 0; i + 2 < length; ++i) {
    if (text[i] == ' ' && text[i + 2] != ' ') text[i + 1] = UpperAscii(text[i + 1]);
  }
}

std::string TitleCase(std::string_view text) {
  std::string out(text);
  TitleCaseInPlace(out);
  return out;
}

}  // namespace tarno
