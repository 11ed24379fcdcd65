// SPDX-License-Identifier: MIT
#include "common/text/listing_line.h"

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

}  // namespace

void CleanListingLine(std::string_view line, std::string& out) {
  // Without branches on the characters, through a pointer into storage sized for the
  // whole line: this runs for every byte of a listing. Every character is stored and
  // the end moves on only past those that stay.
  out.resize(line.size());
  char* const begin = out.data();
  char* end = begin;
  bool after_space = false;  // the last character kept is a space
  for (char ch : line) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool space = c == ' ';
    const bool kept = kKept[c];
    *end = ch;
    end += kept & !(space & after_space);
    after_space = kept ? space : after_space;
  }
  if (end != begin && end[-1] == ' ') --end;
  out.resize(static_cast<std::size_t>(end - begin));
}

std::string CleanListingLine(std::string_view line) {
  std::string out;
  CleanListingLine(line, out);
  return out;
}

}  // namespace tarno
