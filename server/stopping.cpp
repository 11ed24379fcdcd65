// SPDX-License-Identifier: MIT
#include "server/stopping.h"

#include <cstdint>

#include "server/sysop_reports.h"

namespace tarno {

namespace {

// More time asked of the service manager than the copy may still take, so its stop
// timeout never cuts a copy that TARNO_STOP_SECONDS still allows.
constexpr std::int64_t kStopMarginSeconds = 10;

}  // namespace

bool DeliveryCalledOff(Server& server, std::string& why) {
  Console& console = server.console;
  if (!console.StopRequested()) return false;
  LoopState& loop = server.loop;
  const std::int64_t now = console.GetClock().MonotonicMilliseconds();
  if (loop.stopSeenAt < 0) {
    loop.stopSeenAt = now;
    server.service->Stopping();
    ReportNotice(server, "stopping: the delivery in hand is finished first (at most " +
                             std::to_string(loop.StopSeconds) +
                             " seconds; another stop signal calls it off)");
  }
  if (console.StopInsisted()) {
    why = "a second stop signal";
    return true;
  }
  const std::int64_t left = std::int64_t{loop.StopSeconds} * 1000 - (now - loop.stopSeenAt);
  if (left <= 0) {
    why = "not done " + std::to_string(loop.StopSeconds) + " seconds after the stop signal";
    return true;
  }
  server.service->ExtendStopTimeout((left / 1000 + kStopMarginSeconds) * 1'000'000);
  return false;
}

bool StopEndsWait(Server& server) {
  if (!server.console.StopRequested()) return false;
  if (!server.request.delivering) return true;
  std::string why;
  return DeliveryCalledOff(server, why);
}

}  // namespace tarno
