// SPDX-License-Identifier: MIT
#include "server/check_report.h"

#include <utility>

namespace tarno {

namespace {

// Puts "; " before each part but the first: "a" and "b" give "a; b".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? "; " : "") + parts[i];
  return text;
}

}  // namespace

void CheckReport::Warning(const std::string& line, std::string why) {
  // The line goes out at once; the reason is kept until Finish joins them in order of arrival.
  Line(line);
  warnings_.push_back(std::move(why));
}

void CheckReport::Problem(const std::string& line, std::string why) {
  Line(line);
  problems_.push_back(std::move(why));
}

int CheckReport::Finish() {
  // Problems outrank warnings: with one problem and two warnings the code is 2, and the last line
  // leaves the warnings' reasons out.
  if (!problems_.empty()) {
    Line("tarnoreq would not serve requests: " + Joined(problems_));
    return kCheckWouldNotServe;
  }
  if (!warnings_.empty()) {
    Line("tarnoreq would serve requests, with " + std::to_string(warnings_.size()) +
         (warnings_.size() == 1 ? " warning: " : " warnings: ") + Joined(warnings_));
    return kCheckWarnings;
  }
  Line("tarnoreq would serve requests");
  return kCheckClean;
}

}  // namespace tarno
