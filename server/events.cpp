// SPDX-License-Identifier: MIT
#include "server/events.h"

#include <cstddef>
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
  {
    const DvCriticalRegion region(server);
    server.console.ClrScr();
    // The sysop's own command line from TARNOREQ.CFG: COMSPEC runs it when set. Its
    // output is not redirected; it shows on the cleared screen.
    std::string tail = "/C ";
    tail.append(command);
    // Headless, the journal shows that it ran (its own output goes where it goes).
    server.console.Note("Event: " + std::string(command));
    server.IdleStatusNoted = false;
    server.commands.RunCommandProcessor(tail);
  }
  RedrawAfterCommand(server);
}

void RunEvents(Server& server) {
  const ServerConfig& config = server.config;
  EventState& events = server.events;
  const std::int32_t now = server.clock.NowSeconds;

  for (std::size_t i = 0; i < config.IntervalEvents.size(); ++i) {
    const IntervalEvent& event = config.IntervalEvents[i];
    if (event.On && IntervalReached(events.LastRun[i], event.Minutes, now)) {
      events.LastRun[i] = now;
      RunEventCommand(server, event.Command);
    }
  }
  // One daily event a day: the first found due disarms both until the next day.
  for (std::size_t i = 0; i < config.DailyEvents.size(); ++i) {
    const DailyEvent& event = config.DailyEvents[i];
    if (event.On && events.DailyArmed && now >= event.Seconds && !events.Passed[i]) {
      events.DailyArmed = false;
      RunEventCommand(server, event.Command);
    }
  }
}

void StartNewDay(Server& server) {
  EventState& events = server.events;
  events.Passed.fill(false);
  events.DailyArmed = true;
  // NowSeconds has started again from 0, so the intervals run from this first pass.
  events.LastRun.fill(server.clock.NowSeconds);
}

void ArmEventsAfterConfig(Server& server) {
  // Only ever set here; a TIM3 / TIM4 line clears its flag while it is read.
  for (std::size_t i = 0; i < server.config.DailyEvents.size(); ++i) {
    if (server.clock.NowSeconds >= server.config.DailyEvents[i].Seconds)
      server.events.Passed[i] = true;
  }
}

void ArmEventsAtStartUp(Server& server) {
  server.events.LastRun.fill(server.clock.NowSeconds);
  server.loop.LastDayNumber = server.clock.DayNumber;
  server.events.DailyArmed = true;
  server.loop.Rereading = false;
  ArmEventsAfterConfig(server);
}

}  // namespace tarno
