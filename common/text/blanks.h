// SPDX-License-Identifier: MIT
#pragma once
// Trimming blanks off texts. The DOS programs counted only the space (32) as a blank;
// the command interpreter also takes a tab, so the set of blanks can be given.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tarno {

constexpr std::string_view kSpace = " ";

// Each character is looked for in the set of blanks (one or two of them) by a walk in
// line: find_first_not_of would ask memchr of the set for every character it passes.
constexpr std::string_view TrimLeadingBlanks(std::string_view text,
                                             std::string_view blanks = kSpace) {
  std::size_t first = 0;
  while (first < text.size() &&
         std::find(blanks.begin(), blanks.end(), text[first]) != blanks.end())
    ++first;
  return first == text.size() ? std::string_view{} : text.substr(first);
}

constexpr std::string_view TrimTrailingBlanks(std::string_view text,
                                              std::string_view blanks = kSpace) {
  std::size_t end = text.size();
  while (end > 0 && std::find(blanks.begin(), blanks.end(), text[end - 1]) != blanks.end()) --end;
  return end == 0 ? std::string_view{} : text.substr(0, end);
}

constexpr std::string_view TrimBlanks(std::string_view text, std::string_view blanks = kSpace) {
  return TrimTrailingBlanks(TrimLeadingBlanks(text, blanks), blanks);
}

}  // namespace tarno
