// SPDX-License-Identifier: MIT
#include "common/text/listing_line.h"

#include <algorithm>
#include <array>

namespace tarno {

namespace {

// The class of each character in the cleaning: 0 for those that go (below 32, above
// 126, and the "|" column rule), 1 for the space, 2 for the others that stay. The first
// kind goes before spaces are merged, so the spaces it separated are merged as well.
constexpr std::array<unsigned char, 256> kClass = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 32; c <= 126; ++c) classes[c] = c == '|' ? 0 : c == ' ' ? 1 : 2;
  return classes;
}();

// Cleans `length` characters into `out`, which has room for them; gives the cleaned
// length. This runs for every byte of a listing: one table look-up a character and no
// branch on it. Every character is stored, and the end moves on past it when its class
// is above `after` (1 after a space that stayed, else 0): a character that goes never, a
// space only after another character, any other always.
std::size_t CleanInto(const char* line, std::size_t length, char* out) {
  char* end = out;
  unsigned after = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned kind = kClass[static_cast<unsigned char>(line[i])];
    *end = line[i];
    end += kind > after;
    after = kind != 0 ? 2 - kind : after;
  }
  if (end != out && end[-1] == ' ') --end;
  return static_cast<std::size_t>(end - out);
}

}  // namespace

std::string_view CleanListingLine(std::string_view line, CleanedLine& buffer) {
  const std::size_t length = std::min(line.size(), kLongestListingLine);
  return {buffer.text, CleanInto(line.data(), length, buffer.text)};
}

void CleanListingLine(std::string_view line, std::string& out) {
  out.resize(line.size());
  out.resize(CleanInto(line.data(), line.size(), out.data()));
}

std::string CleanListingLine(std::string_view line) {
  std::string out;
  CleanListingLine(line, out);
  return out;
}

}  // namespace tarno
