// SPDX-License-Identifier: MIT
#pragma once
// How the built-in interpreter reads a command tail, as COMMAND.COM did: "/C", then
// a command word and its arguments split at blanks, and a final "> target" (or
// ">> target" to append). Pure functions, so the rules test directly.

#include <string>
#include <string_view>
#include <vector>

namespace tarno {

struct CommandLine {
  std::string word;                    // the command word; empty for an empty tail
  std::vector<std::string> arguments;  // in order, blanks removed
  std::string redirectTarget;          // empty when standard output is not redirected
  bool appendOutput = false;           // ">>" rather than ">"
};

// The tail without its leading "/C" (any case) and the blanks before the command;
// the rest stays as it is. A tail without "/C" loses only its leading blanks.
std::string_view CommandAfterSwitch(std::string_view tail);

// Splits the text at blanks (spaces and tabs), dropping empty pieces.
std::vector<std::string> SplitAtBlanks(std::string_view text);

// Reads a whole tail ("/C COPY A B > NUL"). Only a final redirection counts: the text
// after the last ">" must be one word; otherwise the ">" stays in the arguments.
CommandLine ParseCommandTail(std::string_view tail);

// NUL and NUL: in any letter case name the null device.
bool IsNullDevice(std::string_view target);

}  // namespace tarno
