// SPDX-License-Identifier: MIT
#include "common/text/integer_syntax.h"

namespace tarno {

// Reads the text in one pass from left to right (spaces, sign, radix mark, digits) and gathers the
// magnitude in 64 bits; sign and range are applied at the end.
std::optional<std::int32_t> ParseInteger(std::string_view text, IntegerRange range) {
  const std::int64_t lowest = range == IntegerRange::k16Bit ? -32768 : INT32_MIN;
  const std::int64_t highest = range == IntegerRange::k16Bit ? 32767 : INT32_MAX;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // No digit is left: an empty or blank text, or a lone "-" or "$", would otherwise give 0.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // One past highest passes because the sign is still pending: with k16Bit "-32768" gathers
    // 32768 and fits once negated, while "32768" fails below. Leaving early also keeps a long
    // digit string from overflowing.
    if (value > highest + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < lowest || value > highest) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace tarno
