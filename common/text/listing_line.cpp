// SPDX-License-Identifier: MIT
#include "common/text/listing_line.h"

#include <algorithm>
#include <array>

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

// Cleans `length` characters into `out`, which has room for them; gives the cleaned
// length. This runs for every byte of a listing: without branches on the characters,
// every one is stored and the end moves on only past those that stay.
std::size_t CleanInto(const char* line, std::size_t length, char* out) {
  char* end = out;
  bool after_space = false;  // the last character kept is a space
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool space = c == ' ';
    const bool kept = kKept[c];
    *end = line[i];
    end += kept & !(space & after_space);
    after_space = kept ? space : after_space;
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
