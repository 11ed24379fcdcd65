// SPDX-License-Identifier: MIT
#include "common/text/description_text.h"

namespace tarno {
namespace {

constexpr char kEscape = '\x1B';
constexpr char kTab = '\t';

// The length of the escape sequence at text[at] (an ESC).
std::size_t EscapeLength(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  if (end >= text.size()) return 1;
  if (text[end] != '[') return 2;  // ESC and one byte: ESC 7, ESC M, ...
  ++end;
  // Parameter bytes (digits, ";", "?"), then intermediate bytes, then the final byte.
  while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3F) ++end;
  while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
  if (end < text.size() && text[end] >= 0x40 && text[end] <= 0x7E) ++end;
  return end - at;
}

}  // namespace

void WithoutEscapeSequences(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == kEscape) {
      at += EscapeLength(text, at);
      continue;
    }
    out.push_back(c == kTab ? ' ' : c);
    ++at;
  }
}

void ExportLine(std::string_view text, bool listing_rules, std::string& out) {
  out.clear();
  for (std::size_t at = 0; at < text.size();) {
    char c = text[at];
    if (c == kEscape) {
      at += EscapeLength(text, at);
      continue;
    }
    ++at;
    if (c == kTab) c = ' ';
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) continue;
    if (listing_rules && c == '|') continue;
    if (listing_rules && c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace tarno
