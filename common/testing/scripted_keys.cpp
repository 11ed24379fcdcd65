// SPDX-License-Identifier: MIT
#include "common/testing/scripted_keys.h"

namespace tarno {

// Hands out keys or lines in the order given, each once, and reports the end of input when none
// are left.
void ScriptedKeyboard::Type(std::string_view keys) {
  for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
}

int ScriptedKeyboard::ReadKey() {
  if (keys_.empty()) return kEndOfInput;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

ScriptedLines::ScriptedLines(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    // One CR before the LF is dropped and blank lines are kept: "A\r\n\r\nB" gives "A", "" and
    // "B".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool ScriptedLines::KeyWaiting() { return !lines_.empty(); }

int ScriptedLines::ReadKey() {
  // Uses up a whole line for one key, so the rest of it cannot be read afterwards.
  auto line = ReadWholeLine();
  return line ? KeyOfLine(*line) : kEndOfInput;
}

std::optional<std::string> ScriptedLines::ReadWholeLine() {
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

}  // namespace tarno
