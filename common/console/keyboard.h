// SPDX-License-Identifier: MIT
#pragma once
// Keys as the programs read them: a code page 437 character code (0-255), an extended
// key (arrow and function keys) as kExtendedKey + its PC scan code, or kEndOfInput
// when the input has ended (headless use with standard input at its end).

#include <optional>
#include <string>
#include <string_view>

namespace tarno {

constexpr int kEndOfInput = -1;
constexpr int kExtendedKey = 256;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyBackspace = 8;

class KeySource {
 public:
  virtual ~KeySource() = default;
  // True when a key can be read at once (end of input counts as no key).
  virtual bool KeyWaiting() = 0;
  // Waits for the next key; kEndOfInput when there will be none.
  virtual int ReadKey() = 0;
  // Headless input is line oriented: a whole line at once (LF ends it, a CR before it
  // is dropped), nullopt at the end of the input. Key-by-key sources return nullopt
  // from LineOriented() == false and are edited by the console's line input instead.
  virtual bool LineOriented() const { return false; }
  virtual std::optional<std::string> ReadWholeLine() { return std::nullopt; }
  // A descriptor that becomes readable when input comes, for a wait that also listens
  // elsewhere; -1 when there is none (scripted keys, input at its end).
  virtual int WaitDescriptor() const { return -1; }
};

// The key that one line of line-oriented input answers: its first character, or
// Enter for an empty line (so a piped script answers each key prompt with one line).
int KeyOfLine(std::string_view line);

}  // namespace tarno
