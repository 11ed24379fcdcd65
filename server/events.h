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
// Event `number`'s command, "/C " + command, on a cleared screen; the screen is redrawn
// after it with the activity lines. A command that could not be started, or that
// ended with a code other than 0 or by a signal, gives an error line on standard error.
void RunEventCommand(Server& server, int number, std::string_view command);
// That line without "tarnoreq: ": "event 1 (CMD1 /USR/BIN/X) could not be started:
// /usr/bin/x: file not found", "event 3 (CMD3 ...) ended with exit code 3".
std::string EventFailureText(int number, std::string_view command, const CommandOutcome& outcome);

}  // namespace tarno
