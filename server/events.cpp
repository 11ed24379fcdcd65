// SPDX-License-Identifier: MIT
#include "server/events.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text/code_page_437.h"
#include "server/desqview.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"

namespace tarno {

namespace {

// The interval is reached once LastRun + minutes x 60 <= now. Computed in 64 bits:
// a TIM line of more than about 35 million minutes would otherwise wrap to a negative
// sum and run its command on every pass instead of never.
bool IntervalReached(std::int32_t lastRun, std::int32_t minutes, std::int32_t now) {
  return std::int64_t{lastRun} + std::int64_t{minutes} * 60 <= std::int64_t{now};
}

}  // namespace

std::string EventFailureText(int number, std::string_view command, const CommandOutcome& outcome) {
  std::string text = "event " + std::to_string(number) + " (CMD" + std::to_string(number) + " " +
                     Cp437ToUtf8(command) + ")";
  if (outcome.ending == CommandOutcome::Ending::kNotStarted) {
    text += " could not be started: ";
    if (!outcome.program.empty()) text += outcome.program + ": ";
    return text + outcome.why;
  }
  return text + " ended with " + DescribeEnding(outcome);
}

void RunEventCommand(Server& server, int number, std::string_view command) {
  CommandOutcome outcome;
  {
    const DvCriticalRegion region(server);
    server.console.ClrScr();
    // The sysop's own command line from TARNOREQ.CFG: COMSPEC runs it when set. Its
    // output is not redirected; it shows on the cleared screen.
    std::string tail = "/C ";
    tail.append(command);
    // Headless, the journal shows that it ran (its own output goes where it goes).
    server.console.Note("Event: " + std::string(command));
    server.service->Status("running event " + std::to_string(number) + ": " + Cp437ToUtf8(command));
    server.IdleStatusNoted = false;
    outcome = server.commands.RunCommandProcessor(tail);
  }
  // The event counts as run either way, as on DOS; the sysop hears of a failure.
  if (!outcome.Succeeded()) ReportError(server, EventFailureText(number, command, outcome));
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
      RunEventCommand(server, static_cast<int>(i) + 1, event.Command);
    }
  }
  // One daily event a day: the first found due disarms both until the next day.
  for (std::size_t i = 0; i < config.DailyEvents.size(); ++i) {
    const DailyEvent& event = config.DailyEvents[i];
    if (event.On && events.DailyArmed && now >= event.Seconds && !events.Passed[i]) {
      events.DailyArmed = false;
      RunEventCommand(server, kFirstDailyEvent + static_cast<int>(i), event.Command);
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
