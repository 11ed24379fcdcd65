// SPDX-License-Identifier: MIT
#pragma once
// What `tarnoreq --check` finds, line by line, and what it makes of it: a set-up that
// a start would serve with (exit 0), serve with but otherwise than meant, a warning
// each (1), or not serve with (2). Each step of the check looks at one part of the
// set-up and says so here; the steps are listed in configuration_report.cpp, where a
// further one is added.

#include <ostream>
#include <string>
#include <vector>

#include "server/server_state.h"

namespace tarno {

// Exit codes of the check. A missing TARNOREQ.CFG is one a start would not serve with.
constexpr int kCheckClean = 0;
constexpr int kCheckWarnings = 1;
constexpr int kCheckWouldNotServe = 2;

class CheckReport {
 public:
  explicit CheckReport(std::ostream& out) : out_(out) {}
  // A finding that is fine.
  void Line(const std::string& text) { out_ << text << '\n'; }
  // The server would serve, but otherwise than its sysop most likely meant; `why` goes
  // into the last line.
  void Warning(const std::string& line, std::string why);
  // The server would not serve (or not start).
  void Problem(const std::string& line, std::string why);
  // The last line, and the exit code.
  int Finish();

 private:
  std::ostream& out_;
  std::vector<std::string> warnings_;
  std::vector<std::string> problems_;
};

// What each step of the check looks at: the configuration as a start reads it, the
// log its LOGS line names (empty without one), and the user the rights are those of.
struct CheckContext {
  const Server& server;
  std::string logPath;
  std::string user;
};
using CheckStep = void (*)(const CheckContext& context, CheckReport& report);

}  // namespace tarno
