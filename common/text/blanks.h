// SPDX-License-Identifier: MIT
#pragma once
// Trimming blanks off texts. The DOS programs counted only the space (32) as a blank;
// the command interpreter also takes a tab, so the set of blanks can be given.

#include <cstddef>
#include <string_view>

namespace tarno {

constexpr std::string_view kSpace = " ";

constexpr std::string_view TrimLeadingBlanks(std::string_view text,
                                             std::string_view blanks = kSpace) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

constexpr std::string_view TrimTrailingBlanks(std::string_view text,
                                              std::string_view blanks = kSpace) {
  const std::size_t last = text.find_last_not_of(blanks);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

constexpr std::string_view TrimBlanks(std::string_view text, std::string_view blanks = kSpace) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text, blanks), blanks);
}

}  // namespace tarno
