// SPDX-License-Identifier: MIT
#pragma once
// How a stop signal (SIGTERM, SIGINT, a terminal's SIGHUP) ends the server: after the
// pass in hand, as ESC does, except that a delivery in hand is finished first (copied,
// renamed and logged), for at most StopSeconds; a second stop signal, or that time
// running out, calls the delivery off (its temporary removed, its request file left
// for the next start). Waits outside a delivery end at once.

#include <string>

#include "server/server_state.h"

namespace tarno {

// The delivery in hand is to be given up now: a stop signal came, and either another
// one followed or StopSeconds have passed since it was first seen here; `why` says
// which. Under a service manager the stop is given the time it still needs.
bool DeliveryCalledOff(Server& server, std::string& why);
// The wait in hand (for a busy log, a locked file) is to be given up: a stop signal
// came, and no delivery is in hand or the one in hand is called off.
bool StopEndsWait(Server& server);

}  // namespace tarno
