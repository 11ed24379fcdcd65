// SPDX-License-Identifier: MIT
#include "server/stalls.h"

#include "server/sysop_reports.h"

namespace tarno {

namespace {

std::int64_t Now(Server& server) { return server.console.GetClock().MonotonicMilliseconds(); }

std::int64_t SecondsSince(Server& server, std::int64_t since) {
  // Whole seconds, the rest cut off: 2999 ms give 2.
  return (Now(server) - since) / 1000;
}

}  // namespace

std::string StallWarningText(std::string_view what, std::int64_t seconds) {
  return "waiting for " + std::string(what) + " for " + std::to_string(seconds) +
         " seconds: nothing is served meanwhile";
}

std::string StallEndText(std::string_view what, std::int64_t seconds) {
  return "waited " + std::to_string(seconds) + " seconds for " + std::string(what) +
         "; serving again";
}

void BeginStall(Server& server, std::string_view what) {
  StallState& stall = server.stall;
  // The first wait keeps its name and start time: further calls, even for another wait inside it,
  // change nothing until EndStall.
  if (!stall.what.empty()) return;
  stall.what = std::string(what);
  stall.since = Now(server);
  stall.said = false;
  server.service->Status("waiting for " + stall.what);
}

void StallGoesOn(Server& server) {
  StallState& stall = server.stall;
  // One warning for each stall, however often this is called.
  if (stall.what.empty() || stall.said) return;
  const std::int64_t seconds = SecondsSince(server, stall.since);
  if (seconds < kStallSeconds) return;
  stall.said = true;
  ReportWarning(server, StallWarningText(stall.what, seconds));
}

void EndStall(Server& server) {
  StallState& stall = server.stall;
  if (stall.what.empty()) return;
  const std::int64_t seconds = SecondsSince(server, stall.since);
  if (stall.said) {
    ReportNotice(server, StallEndText(stall.what, seconds));
  } else if (seconds >= kStallSeconds) {
    // The limit was reached with no StallGoesOn call after it, as when a single call blocked
    // throughout: the warning comes late, without an end line.
    ReportWarning(server, StallWarningText(stall.what, seconds));
  }
  // The emptied name lets the next BeginStall start; this also clears busyNoted, which BeginStall
  // leaves alone.
  stall = {};
}

}  // namespace tarno
