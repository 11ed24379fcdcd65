// SPDX-License-Identifier: MIT
#include "server/events.h"

#include <cstdint>
#include <string>

#include "server/desqview.h"
#include "server/status_screen.h"

namespace tarno {

namespace {

// The interval is reached once LastRun + minutes x 60 <= now. Computed in 64 bits:
// a TIM line of more than about 35 million minutes would otherwise wrap to a negative
// sum and run its command on every pass instead of never.
bool IntervalReached(std::int32_t lastRun, std::int32_t minutes, std::int32_t now) {
  return std::int64_t{lastRun} + std::int64_t{minutes} * 60 <= std::int64_t{now};
}

}  // namespace

void RunEventCommand(Server& server, std::string_view command) {
  const bool desqview = server.desqview.DesqviewPresent;
  if (desqview) DvBeginCritical(server);
  server.console.ClrScr();
  // The sysop's own command line from TARNOREQ.CFG: COMSPEC runs it when set. Its
  // output is not redirected; it shows on the cleared screen.
  std::string tail = "/C ";
  tail.append(command);
  // Headless, the journal shows that it ran (its own output goes where it goes).
  server.console.Note("Event: " + std::string(command));
  server.IdleStatusNoted = false;
  server.commands.RunCommandProcessor(tail);
  if (desqview) DvEndCritical(server);
  RedrawAfterCommand(server);
}

void RunEvents(Server& server) {
  const ServerConfig& config = server.config;
  EventState& events = server.events;
  const std::int32_t now = server.clock.NowSeconds;

  if (config.Event1On && IntervalReached(events.Event1LastRun, config.Event1Minutes, now)) {
    events.Event1LastRun = now;
    RunEventCommand(server, config.Event1Command);
  }
  if (config.Event2On && IntervalReached(events.Event2LastRun, config.Event2Minutes, now)) {
    events.Event2LastRun = now;
    RunEventCommand(server, config.Event2Command);
  }
  // One daily event a day: the first found due disarms both until the next day.
  if (config.Event3On && events.DailyArmed && now >= config.Event3Seconds && !events.Event3Passed) {
    events.DailyArmed = false;
    RunEventCommand(server, config.Event3Command);
  }
  if (config.Event4On && events.DailyArmed && now >= config.Event4Seconds && !events.Event4Passed) {
    events.DailyArmed = false;
    RunEventCommand(server, config.Event4Command);
  }
}

void StartNewDay(Server& server) {
  EventState& events = server.events;
  events.Event3Passed = false;
  events.Event4Passed = false;
  events.DailyArmed = true;
  // NowSeconds has started again from 0, so the intervals run from this first pass.
  events.Event1LastRun = server.clock.NowSeconds;
  events.Event2LastRun = server.clock.NowSeconds;
}

void ArmEventsAfterConfig(Server& server) {
  // Only ever set here; a TIM3 / TIM4 line clears its flag while it is read.
  if (server.clock.NowSeconds >= server.config.Event3Seconds) server.events.Event3Passed = true;
  if (server.clock.NowSeconds >= server.config.Event4Seconds) server.events.Event4Passed = true;
}

void ArmEventsAtStartUp(Server& server) {
  server.events.Event1LastRun = server.clock.NowSeconds;
  server.events.Event2LastRun = server.clock.NowSeconds;
  server.loop.LastDayNumber = server.clock.DayNumber;
  server.events.DailyArmed = true;
  server.loop.Rereading = false;
  ArmEventsAfterConfig(server);
}

}  // namespace tarno
