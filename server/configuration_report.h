// SPDX-License-Identifier: MIT
#pragma once
// What the server makes of its configuration, for the sysop: the start-up line that
// names what it serves, and `tarnoreq --check`, which reads TARNOREQ.CFG as a start
// would and says whether the server would serve, without creating, changing or
// locking anything.

#include <ostream>
#include <string>

#include "server/server_state.h"

namespace tarno {

// "serving C:\REQ\ (/srv/bbs/req); log ...; drives C: /srv/bbs, E: image
// /srv/cds/disc.iso; commands by the built-in interpreter": the request directory, the
// log and each mapped drive as host paths, and the command interpreter.
std::string StartUpLine(const Server& server);

// The check on standard output: every resolved path and whether it answers and this
// user may use it as a start would (create the log, read and delete requests, claim
// the command file, read each drive), each mapped drive, each event command and
// whether it can be found, the warnings of the configuration, whether a server already
// serves the request directory. The exit code (check_report.h): 0 clean, 1 it would
// serve with warnings, 2 it would not serve or there is no TARNOREQ.CFG.
int CheckConfiguration(std::ostream& out);

}  // namespace tarno
