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
// The configuration read at start-up, then the log of its LOGS line opened and given
// its start line; the log is left open.
void ReadStartUpConfiguration(Server& server);
void ServicePass(Server& server);
// Waits ScanSeconds of the time of day while listening to the keyboard for ESC,
// asleep between second boundaries. Without an interval it ends when a file arrives
// in a watched directory or at the next second boundary (after 50 ms when nothing
// can be watched). A stop signal ends it at once, as ESC ends the server.
void WaitScanInterval(Server& server);
// The pass's day change: a new day for the events and a date block in the log.
void CheckNewDay(Server& server);
// Deletes every ordinary file of RequestDir whose name matches the pattern (a DOS
// wildcard name), in the directory held open, by the name it has there (a name holding
// a separator is never one of them); one that cannot be deleted is said once and left.
void DeleteStaleFiles(Server& server, std::string_view name_pattern);
// Claims and carries out the command file: only an ordinary file is renamed to .CHK
// and read (at most 64 KiB; a stop ends the reading), anything else under its name is
// said once on standard output and left as it is.
void CheckCommandFile(Server& server);
void HandleCommandLine(Server& server, std::string_view line);
// READ: the configuration read again (its LOGS lines skipped, the log kept), the
// events armed after it, the screen redrawn and the paths resolved again.
void RereadConfiguration(Server& server);
// After the loop: cursor and text mode given back, the end block written.
void ShutDownServer(Server& server);

}  // namespace tarno
