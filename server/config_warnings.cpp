// SPDX-License-Identifier: MIT
#include "server/config_warnings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "common/dos/directory_identity.h"
#include "common/dos/dos_path.h"
#include "common/text/code_page_437.h"
#include "common/text/integer_syntax.h"
#include "server/config_line.h"

namespace tarno {
namespace {

constexpr std::int32_t kSecondsPerDay = 24 * 3600;

// Every keyword the server knows; HOST opens the requests to host paths, KEEP keeps the
// requests of a restart.
constexpr std::array<std::string_view, 17> kKnownKeywords = {
    "QUIT", "REQS", "LGOF", "SCAN", "PATH", "TIM1", "TIM2", "TIM3", "TIM4",
    "CMD1", "CMD2", "CMD3", "CMD4", "CMNT", "LOGS", "HOST", "KEEP"};

bool Known(std::string_view keyword) {
  for (const std::string_view known : kKnownKeywords)
    if (keyword == known) return true;
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A time of day as HH:MM, 00:00 to 23:59.
bool IsTimeOfDay(std::string_view value) {
  if (value.size() != 5 || value[2] != ':') return false;
  for (const std::size_t i : {0u, 1u, 3u, 4u})
    if (!IsDigit(value[i])) return false;
  return (value[0] - '0') * 10 + (value[1] - '0') <= 23 && value[3] <= '5';
}

// What a TIM3 / TIM4 value that is not a time of day gives: the time it is read as, or
// never.
std::string DailyTimeEffect(std::string_view value) {
  const std::int32_t seconds = ConfigDailySeconds(value);
  if (seconds >= kSecondsPerDay) return "the event never runs";
  const std::int32_t at = seconds < 0 ? 0 : seconds;
  char text[32];
  std::snprintf(text, sizeof text, "read as %02d:%02d", static_cast<int>(at / 3600),
                static_cast<int>(at / 60 % 60));
  return text;
}

}  // namespace

std::optional<std::string> ConfigLineProblem(const ConfigLine& line) {
  if (line.text.empty() || line.text == "QUIT") return std::nullopt;
  if (line.keyword.empty()) {
    if (Known(line.text)) return line.text + " has no value; the line is ignored";
    return "unknown keyword " + line.text + "; the line is ignored";
  }
  const std::string& key = line.keyword;
  if (!Known(key)) return "unknown keyword " + key + "; the line is ignored";
  const bool readable = ParseInteger(line.value, IntegerRange::k32Bit).has_value();
  if (key == "SCAN" && !readable)
    return "the number " + line.value + " cannot be read; SCAN waits 2 seconds";
  if ((key == "TIM1" || key == "TIM2") && !readable)
    return "the number " + line.value + " cannot be read; it counts as 0 minutes (every pass)";
  if (key == "KEEP" && (!readable || ConfigNumber(line.value) < 0))
    return "the number " + line.value +
           " cannot be read as seconds; KEEP is 0 (a start drops every waiting request)";
  if ((key == "TIM3" || key == "TIM4") && !IsTimeOfDay(line.value))
    return line.value + " is not a time of day HH:MM (00:00 to 23:59); " +
           DailyTimeEffect(line.value);
  return std::nullopt;
}

void ConfigWarningCollector::Line(int number, std::string_view as_read,
                                  const ConfigLine& prepared) {
  if (std::optional<std::string> problem = ConfigLineProblem(prepared))
    warnings_.push_back({number, std::string(as_read), std::move(*problem)});
  if (prepared.keyword == "LGOF") lgof_ = {number, std::string(as_read), {}};
  if (prepared.keyword == "LOGS") {
    logs_ = {number, std::string(as_read), {}};
    logPath_ = prepared.value;
  }
  if (prepared.keyword == "REQS") reqs_ = {number, std::string(as_read), {}};
}

namespace {

// The identity of a directory ("" is the current one): false when it cannot be had.
bool IdentityOf(std::string_view directory, DirectoryIdentity& identity) {
  return GetDirectoryIdentity(directory.empty() ? "." : directory, identity) == 0;
}

}  // namespace

std::vector<ConfigWarning> ConfigWarningCollector::Finish(std::string_view request_dir,
                                                          bool command_file_on,
                                                          std::string_view command_file_base) {
  // Compared as directories, links followed: any spelling of the request directory.
  DirectoryIdentity requests;
  if (IdentityOf(request_dir, requests)) {
    DirectoryIdentity other;
    if (command_file_on && lgof_.lineNumber != 0 &&
        IdentityOf(DirectoryPartOf(command_file_base), other) && requests == other) {
      lgof_.problem = "the command file is in the request directory, where every node can write it";
      warnings_.push_back(lgof_);
    }
    // A node could put a link in the log's place, and the server would append to
    // whatever file it leads to.
    if (logs_.lineNumber != 0 && IdentityOf(DirectoryPartOf(logPath_), other) &&
        requests == other) {
      logs_.problem = "the log is in the request directory, where every node can write it";
      warnings_.push_back(logs_);
    }
    // Every node could write the configuration, and with it the commands the server runs.
    // Without a REQS line (a REQ mistyped for one) the request directory is the current
    // one, which holds it.
    if (IdentityOf("", other) && requests == other) {
      if (reqs_.lineNumber != 0) {
        reqs_.problem =
            "the request directory holds TARNOREQ.CFG, and every node can write it there";
        warnings_.push_back(reqs_);
      } else {
        warnings_.push_back({0,
                             {},
                             "no REQS line: the request directory is the current one, which "
                             "holds TARNOREQ.CFG, and every node can write it there"});
      }
    }
  }
  // In the order of the file.
  std::stable_sort(
      warnings_.begin(), warnings_.end(),
      [](const ConfigWarning& a, const ConfigWarning& b) { return a.lineNumber < b.lineNumber; });
  return std::move(warnings_);
}

std::string ConfigWarningText(const ConfigWarning& warning) {
  if (warning.lineNumber == 0) return "TARNOREQ.CFG: " + warning.problem;
  return "TARNOREQ.CFG line " + std::to_string(warning.lineNumber) + ": " +
         Cp437ToUtf8(warning.line) + ": " + warning.problem;
}

}  // namespace tarno
