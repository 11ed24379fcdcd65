// SPDX-License-Identifier: MIT
#pragma once
// The four configured commands: events 1 and 2 every so many minutes, events 3 and 4
// once a day when their time of day is reached.

#include <string_view>

#include "server/server_state.h"

namespace tarno {

// Tests and runs the due events, in the order 1, 2, 3, 4.
void RunEvents(Server& server);
// The pass noticed a new day: the daily events are armed again and the timed events'
// intervals restart from now.
void StartNewDay(Server& server);
// After every configuration read: a daily event whose time has been reached today
// counts as passed.
void ArmEventsAfterConfig(Server& server);
// Start-up: the timed events count from now, the day is today's, the daily events armed.
void ArmEventsAtStartUp(Server& server);
// One event's command, "/C " + command, on a cleared screen; the screen is redrawn
// after it with the activity lines.
void RunEventCommand(Server& server, std::string_view command);

}  // namespace tarno
