// SPDX-License-Identifier: MIT
#pragma once
// Lines of TARNOREQ.CFG that the server reads otherwise than their writer most likely
// meant: an unknown keyword, a keyword without a value, a number or a time that cannot
// be read, a command file where every node can write. The server reads them exactly
// as before; it only says so, one line each on standard error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_config.h"

namespace tarno {

struct ConfigWarning {
  int lineNumber = 0;
  std::string line;     // the line as written (code page 437)
  std::string problem;  // what the server does with it
};

// What is wrong with one prepared line, or nothing. QUIT, an empty line and a line of
// blanks are fine.
std::optional<std::string> ConfigLineProblem(const ConfigLine& line);
// "TARNOREQ.CFG line 3: REQ /x: unknown keyword REQ; the line is ignored", in UTF-8.
std::string ConfigWarningText(const ConfigWarning& warning);
// The warning of an LGOF line whose command file lies in the request directory.
std::string CommandFileInRequestDirProblem();

// The warnings of one read, gathered while it reads.
struct ConfigWarnings {
  std::vector<ConfigWarning> warnings;
  int lineNumber = 0;    // of the line being read
  int lgofLine = 0;      // of the last LGOF line read, 0 for none
  std::string lgofText;  // that line as written
};

}  // namespace tarno
