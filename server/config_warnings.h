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

namespace tarno {

struct ConfigLine;

struct ConfigWarning {
  int lineNumber = 0;   // 0: of the file, of no line
  std::string line;     // the line as written (code page 437)
  std::string problem;  // what the server does with it
};

// What is wrong with one prepared line, or nothing. QUIT, an empty line and a line of
// blanks are fine.
std::optional<std::string> ConfigLineProblem(const ConfigLine& line);
// "TARNOREQ.CFG line 3: REQ /x: unknown keyword REQ; the line is ignored", in UTF-8.
std::string ConfigWarningText(const ConfigWarning& warning);

// The warnings of one read of the configuration, gathered line by line.
class ConfigWarningCollector {
 public:
  // Each line as read (cut to 255), numbered from 1, and as prepared.
  void Line(int number, std::string_view as_read, const ConfigLine& prepared);
  // The warnings, and those of an LGOF or LOGS line whose file lies in the request
  // directory, which every node can write, and of a REQS line that names the
  // configuration's own directory, or of none, which makes it the request directory
  // (the settings as read given).
  std::vector<ConfigWarning> Finish(std::string_view request_dir, bool command_file_on,
                                    std::string_view command_file_base);

 private:
  std::vector<ConfigWarning> warnings_;
  ConfigWarning lgof_;  // the last LGOF line
  ConfigWarning logs_;  // the last LOGS line, and the log it names
  std::string logPath_;
  ConfigWarning reqs_;  // the last REQS line
};

}  // namespace tarno
