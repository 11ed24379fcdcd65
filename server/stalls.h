// SPDX-License-Identifier: MIT
#pragma once
// Waits that look like work: the log busy or gone, the configuration busy, a request
// file its writer keeps locked, a drive that takes long to answer, a lock another
// program holds. Meanwhile nothing is served; the screen shows the busy status, and a
// service's journal gets a warning once the wait has lasted kStallSeconds (not one
// line a second) and a line when it ends. The idle wait between passes is none.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

inline constexpr std::int64_t kStallSeconds = 30;

// The wait on `what` ("the log /var/log/tarnoreq/ACTIVITY.LOG, busy or missing", in
// UTF-8) begins; one that is in hand goes on.
void BeginStall(Server& server, std::string_view what);
// At each try of the wait: past kStallSeconds the warning, once.
void StallGoesOn(Server& server);
// The wait is over: a line when the warning was given, and a warning after the fact
// when one step alone (a drive's answer) took longer than kStallSeconds.
void EndStall(Server& server);

// The warning and the end line of a wait (for a wait kept elsewhere: a request file
// held over several passes).
std::string StallWarningText(std::string_view what, std::int64_t seconds);
std::string StallEndText(std::string_view what, std::int64_t seconds);

}  // namespace tarno
