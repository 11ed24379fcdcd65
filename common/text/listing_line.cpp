// SPDX-License-Identifier: MIT
#include "common/text/listing_line.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <bit>
#endif

namespace tarno {

namespace {

// The characters a cleaned line keeps: 32 to 126 without "|". Control codes,
// everything past ASCII and the "|" column rule go before spaces are merged, so the
// spaces they separated are merged as well.
constexpr std::array<bool, 256> kKept = [] {
  std::array<bool, 256> kept{};
  for (int c = 32; c <= 126; ++c) kept[c] = c != '|';
  return kept;
}();

// One character, without a branch on it: it is always stored, and the end moves on
// only past one that stays. `after_space`: the last character kept is a space.
inline void CleanCharacter(char ch, char*& end, bool& after_space) {
  const unsigned char c = static_cast<unsigned char>(ch);
  const bool space = c == ' ';
  const bool kept = kKept[c];
  *end = ch;
  end += kept & !(space & after_space);
  after_space = kept ? space : after_space;
}

#if defined(__SSE2__)
constexpr std::size_t kBlock = 16;

__m128i LoadBlock(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
void StoreBlock(char* at, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// Sixteen characters at `at`, of which the 16 after them may be read as well. A block of
// printable ASCII (nearly every one of a listing) loses only the spaces that follow a
// space: its runs between them are stored whole, 16 bytes a store, the end moving on by
// the run's length. Any other block goes a character at a time.
// The last block of a line read in place holds only `valid` characters of it; the bytes
// after them count as letters kept (the caller takes them off the end again).
void CleanBlock(const char* at, char*& end, bool& after_space, unsigned valid = kBlock) {
  const __m128i bytes = LoadBlock(at);
  // Signed compares: the bytes past 127 are negative, below 32.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(31)),
                                          _mm_cmplt_epi8(bytes, _mm_set1_epi8(127)));
  const __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')), printable);
  const unsigned in_line = valid >= kBlock ? 0xFFFFU : (1U << valid) - 1;
  if ((static_cast<unsigned>(_mm_movemask_epi8(kept)) | (~in_line & 0xFFFFU)) != 0xFFFFU) {
    for (std::size_t i = 0; i < valid; ++i) CleanCharacter(at[i], end, after_space);
    end += kBlock - valid;
    return;
  }
  const unsigned spaces =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')))) & in_line;
  unsigned dropped = spaces & ((spaces << 1) | (after_space ? 1U : 0U));
  after_space = (spaces >> (kBlock - 1)) != 0;
  if (dropped == 0) {
    StoreBlock(end, bytes);
    end += kBlock;
    return;
  }
  unsigned start = 0;  // the first character not yet stored
  do {
    const unsigned first = static_cast<unsigned>(std::countr_zero(dropped));
    StoreBlock(end, LoadBlock(at + start));
    end += first - start;
    start = first + static_cast<unsigned>(std::countr_zero(~(dropped >> first)));
    dropped &= ~0U << start;
  } while (dropped != 0);
  if (start < kBlock) {
    StoreBlock(end, LoadBlock(at + start));
    end += kBlock - start;
  }
}
#endif

// Cleans `length` characters into `out`, which has kCleaningSlack bytes of room past
// `length`; gives the cleaned length. With `readable_after`, the kReadableAfterLine
// bytes after the line may be read, and the last blocks are read in place. This runs
// for every byte of a listing.
std::size_t CleanInto(const char* line, std::size_t length, char* out, bool readable_after) {
  char* end = out;
  bool after_space = false;
#if defined(__SSE2__)
  std::size_t i = 0;
  // Blocks read in place while 32 bytes are left (a block may read the 16 after it),
  // then the rest in place as well when the bytes after the line may be read, else from
  // a copy filled out with kept letters; what comes past the line comes off the end.
  for (; i + 2 * kBlock <= length; i += kBlock) CleanBlock(line + i, end, after_space);
  if (i < length) {
    const std::size_t rest = length - i;
    const std::size_t blocks = (rest + kBlock - 1) / kBlock;
    if (readable_after) {
      if (blocks == 2) CleanBlock(line + i, end, after_space);
      const std::size_t last = i + (blocks - 1) * kBlock;
      CleanBlock(line + last, end, after_space, static_cast<unsigned>(length - last));
    } else {
      char tail[3 * kBlock];
      std::memcpy(tail, line + i, rest);
      std::memset(tail + rest, 'x', sizeof tail - rest);
      for (std::size_t b = 0; b < blocks; ++b) CleanBlock(tail + b * kBlock, end, after_space);
    }
    end -= blocks * kBlock - rest;
  }
#else
  (void)readable_after;
  for (std::size_t i = 0; i < length; ++i) CleanCharacter(line[i], end, after_space);
#endif
  if (end != out && end[-1] == ' ') --end;
  return static_cast<std::size_t>(end - out);
}

}  // namespace

std::string_view CleanListingLine(std::string_view line, CleanedLine& buffer) {
  const std::size_t length = std::min(line.size(), kLongestListingLine);
  if (length == 0) return {};
  return {buffer.text, CleanInto(line.data(), length, buffer.text, false)};
}

std::string_view CleanReadLine(std::string_view line, CleanedLine& buffer) {
  return {buffer.text, CleanReadLineInto(line, buffer.text)};
}

std::size_t CleanReadLineInto(std::string_view line, char* out) {
  const std::size_t length = std::min(line.size(), kLongestListingLine);
  if (length == 0) return 0;
  return CleanInto(line.data(), length, out, true);
}

void CleanListingLine(std::string_view line, std::string& out) {
  if (line.empty()) {
    out.clear();
    return;
  }
  out.resize(line.size() + kCleaningSlack);
  out.resize(CleanInto(line.data(), line.size(), out.data(), false));
}

std::string CleanListingLine(std::string_view line) {
  std::string out;
  CleanListingLine(line, out);
  return out;
}

}  // namespace tarno
