// SPDX-License-Identifier: MIT
#include "common/text/shown_text.h"

#include "common/text/code_page_437.h"

namespace tarno {

// Makes outside text fit to show by putting "?" in place of control bytes, at several strengths.
// ShownText and WithoutControlCharacters go byte by byte and keep the length. TerminalText decodes
// UTF-8 first, so its result can be shorter than its input.
std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return shown;
}

}  // namespace tarno

namespace tarno {
namespace {

bool IsControl(unsigned char byte) { return byte < 32 || byte == 127; }

}  // namespace

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, byte 0x82 would be negative and pass for a control below 32 without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte) && c != '\t') return true;
  }
  return false;
}

std::string WithoutControlCharacters(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (IsControl(static_cast<unsigned char>(c))) c = '?';
  return shown;
}

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte < 0x80) {
      out.push_back(IsControl(byte) ? '?' : text[0]);
      text.remove_prefix(1);
      continue;
    }
    char32_t code = 0;
    // Decoding comes before the C1 test because continuation bytes share that range: in C3 80 the
    // second byte alone would become "?".
    if (const std::size_t length = DecodeUtf8(text, 0, code); length > 0) {
      if (code >= 0x80 && code <= 0x9F)
        out.push_back('?');
      else
        out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // A byte of no UTF-8 character (code page 437 text): the C1 range goes.
    out.push_back(byte <= 0x9F ? '?' : text[0]);
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace tarno
