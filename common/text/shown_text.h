// SPDX-License-Identifier: MIT
#pragma once
// Outside text (a caller's request line, a host path) as a screen row or a log line
// carries it.

#include <string>
#include <string_view>

namespace tarno {

// Each control character (below 32) becomes "?", so neither a window row nor a
// terminal that shows the log is driven by it; every other byte stays.
std::string ShownText(std::string_view text);

// True when the text holds a control character (0 to 31, or 127) other than a tab: a
// byte that would end a configuration line (CR, LF, Ctrl-Z) or steer a terminal (ESC).
bool HoldsControlCharacter(std::string_view text);
// The text with each control character of HoldsControlCharacter, tabs too, as "?".
std::string WithoutControlCharacters(std::string_view text);

// A line for a terminal or a journal, whatever mix of code page 437 bytes and UTF-8 it
// holds: every control character becomes "?", the C0 controls and DEL, and the C1
// controls 128 to 159 (a terminal takes byte 155 as the start of a sequence), as a
// byte or as a UTF-8 character. Every other byte stays.
std::string TerminalText(std::string_view text);

}  // namespace tarno
