// SPDX-License-Identifier: MIT
#include "common/text/bounded_text.h"

#include <algorithm>

namespace tarno {

// Holds the maximum within 1 to 255 so that it fits its byte: 0 becomes 1, and 300 becomes 255. Of
// the two padding functions, FixedField cuts a longer text to the width and RightAligned does not.
BoundedText::BoundedText(std::size_t maximum)
    : maximum_(static_cast<std::uint8_t>(std::clamp<std::size_t>(maximum, 1, kLargest))) {}

BoundedText::BoundedText(std::size_t maximum, std::string_view text) : BoundedText(maximum) {
  Assign(text);
}

std::string FixedField(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string RightAligned(std::string_view text, std::size_t width) {
  if (text.size() >= width) return std::string(text);
  std::string field(width - text.size(), ' ');
  field.append(text);
  return field;
}

}  // namespace tarno
