// SPDX-License-Identifier: MIT
#pragma once
// Trimming blanks off texts. The DOS programs counted only the space (32) as a blank;
// the command interpreter also takes a tab, so the set of blanks can be given.

#include <cstddef>
#include <string_view>

namespace tarno {

constexpr std::string_view kSpace = " ";

// The first space at or after `from`, or npos. The fields of a listing line are a few
// characters long: a plain walk, with no call (a library search costs more to start
// than such a field takes).
inline std::size_t FindSpace(std::string_view text, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == ' ') return i;
  }
  return std::string_view::npos;
}

constexpr std::string_view TrimLeadingBlanks(std::string_view text,
                                             std::string_view blanks = kSpace) {
  if (blanks.size() == 1) {
    // The space alone (every listing line): a plain walk, no search of the set per
    // character.
    std::size_t i = 0;
    while (i < text.size() && text[i] == blanks[0]) ++i;
    return i == text.size() ? std::string_view{} : text.substr(i);
  }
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
