// SPDX-License-Identifier: MIT
#include "common/text/bounded_text.h"

#include <algorithm>

namespace tarno {

BoundedText::BoundedText(std::size_t maximum)
    : maximum_(std::clamp<std::size_t>(maximum, 1, kLargest)) {
  text_.reserve(maximum_);
}

BoundedText::BoundedText(std::size_t maximum, std::string_view text) : BoundedText(maximum) {
  Assign(text);
}

void BoundedText::Append(std::string_view text) {
  std::size_t room = maximum_ - text_.size();
  text_.append(text.substr(0, room));
}

void BoundedText::Append(char c) {
  if (text_.size() < maximum_) text_.push_back(c);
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
