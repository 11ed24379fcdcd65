// SPDX-License-Identifier: MIT
#pragma once
// TARNOREQ's life: start-up, the service passes until ESC, a KILL command or a stop
// signal, and the shutdown that writes the end block.

#include <string_view>

#include "server/server_state.h"

namespace tarno {

// The one sleep of a pass without a scan interval when arrivals cannot be watched,
// so an idle server uses no processor.
constexpr int kWaitPollMilliseconds = 50;

// The whole program: returns the exit code (0). A missing configuration ends it
// through ProgramHalt, a failing file operation through RunTimeError.
int RunServer(Server& server);

// Start-up up to the first pass (DESQview line, configuration, events, screen, stale
// request files, the first date block).
void StartServer(Server& server);
void ServicePass(Server& server);
// Waits ScanSeconds of the time of day while listening to the keyboard for ESC,
// asleep between second boundaries. Without an interval it ends when a file arrives
// in a watched directory or at the next second boundary (after 50 ms when nothing
// can be watched). A stop signal ends it at once, as ESC ends the server.
void WaitScanInterval(Server& server);
// The pass's day change: a new day for the events and a date block in the log.
void CheckNewDay(Server& server);
// Deletes every ordinary file of RequestDir matching the pattern (a full DOS pattern,
// RequestDir included); a failed delete is a run-time error.
void DeleteStaleFiles(Server& server, std::string_view pattern);
void CheckCommandFile(Server& server);
void HandleCommandLine(Server& server, std::string_view line);
// After the loop: cursor and text mode given back, the end block written.
void ShutDownServer(Server& server);

}  // namespace tarno
