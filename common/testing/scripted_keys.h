// SPDX-License-Identifier: MIT
#pragma once
// Key sources for tests: keys or whole lines given in advance.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "common/console/keyboard.h"

namespace tarno {

// For tests: keys given in advance. Text is taken byte for byte as code page 437
// characters ("\r" is Enter, "\x1b" is Esc). When the script is used up, ReadKey
// gives kEndOfInput (and KeyWaiting false), so a test never hangs.
class ScriptedKeyboard : public KeySource {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::string_view keys) { Type(keys); }
  void Type(std::string_view keys);
  void Press(int key) { keys_.push_back(key); }
  bool KeyWaiting() override { return !keys_.empty(); }
  int ReadKey() override;
  std::size_t Remaining() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
};

// For tests of headless use: lines given in advance, then the end of the input.
class ScriptedLines : public KeySource {
 public:
  explicit ScriptedLines(std::string_view text);  // LF-separated
  bool KeyWaiting() override;
  int ReadKey() override;
  bool LineOriented() const override { return true; }
  std::optional<std::string> ReadWholeLine() override;

 private:
  std::deque<std::string> lines_;
};

}  // namespace tarno
