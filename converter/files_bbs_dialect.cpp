// SPDX-License-Identifier: MIT
#include "converter/files_bbs_dialect.h"

namespace tarno {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

void AppendFilesBbsEntry(std::string_view name, const std::vector<std::string>& lines,
                         std::string& out) {
  out.append(name);
  if (name.size() < kFilesBbsNameWidth) out.append(kFilesBbsNameWidth - name.size(), ' ');
  out.append("  [0]");
  if (!lines.empty() && !lines.front().empty()) {
    out.append("  ");
    out.append(lines.front());
  }
  out.append("\r\n");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    out.append(kFilesBbsBarIndent, ' ');
    out.append("| ");
    out.append(lines[i]);
    out.append("\r\n");
  }
}

void AppendFileboneLine(std::string_view field, std::string_view title, std::string& out) {
  out.append("Area ");
  out.append(field);
  out.append(" 0 ! ");
  out.append(title);
  out.append("\r\n");
}

std::string EnigmaAreaTag(std::string_view title) {
  // Words as lodash splits an ASCII text: runs of letters or of digits, a new word at
  // a lower-to-upper step and before the last capital of a run of capitals followed by
  // a small letter ("CPMUtils" gives "cpm", "utils").
  std::string tag;
  std::string word;
  const auto end_word = [&] {
    if (word.empty()) return;
    if (!tag.empty()) tag.push_back('_');
    tag += word;
    word.clear();
  };
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char c = title[i];
    if (!IsAsciiLetter(c) && !IsDigit(c)) {
      // "'" is dropped inside a word, as lodash drops apostrophes.
      if (c != '\'') end_word();
      continue;
    }
    if (!word.empty()) {
      const char before = title[i - 1];
      const bool kind_change = IsDigit(before) != IsDigit(c);
      const bool lower_to_upper = IsLower(before) && IsUpper(c);
      const bool capitals_then_small =
          IsUpper(before) && IsUpper(c) && i + 1 < title.size() && IsLower(title[i + 1]);
      if (kind_change || lower_to_upper || capitals_then_small) end_word();
    }
    word.push_back(IsUpper(c) ? static_cast<char>(c + 32) : c);
  }
  end_word();
  return tag;
}

}  // namespace tarno
