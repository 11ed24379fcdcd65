// SPDX-License-Identifier: MIT
#pragma once
// TARNOREQ.CFG into ServerConfig. Reading it opens nothing but the file itself: the
// log that a LOGS line names is opened by the caller, from what the read returns.

#include <cstdint>
#include <string>
#include <vector>

#include "common/dos/text_file.h"
#include "server/config_line.h"
#include "server/config_warnings.h"
#include "server/server_state.h"

namespace tarno {

// The longest SCAN wait: a day. A longer one is taken as a day.
inline constexpr std::int32_t kLongestScan = 86400;

// What one read of the configuration leaves to its caller.
struct ConfigurationRead {
  // The lines read otherwise than their writer most likely meant, in file order.
  std::vector<ConfigWarning> warnings;
  // The values of the LOGS lines, in order; none during a re-read, which keeps the
  // log it has. Each is a log to open (OpenLogFile) with its start line.
  std::vector<std::string> logs;
};

// Reads TARNOREQ.CFG from the current directory (busy retry with status and bell; a
// missing file ends the program through ProgramHalt{2}) and says its warnings on
// standard error. A re-read (loop.Rereading) clears Rereading at its end.
ConfigurationRead ReadConfiguration(Server& server);
// The lines of the open configuration file into server.config, to the end or a QUIT
// line: the part of the read that the check shares.
ConfigurationRead ReadConfigurationLines(Server& server, TextFile& file);

// Applies one prepared line; returns false for QUIT (reading ends). A LOGS line is
// added to `logs` unless the read is a re-read.
bool ApplyConfigLine(Server& server, const ConfigLine& line, std::vector<std::string>& logs);

}  // namespace tarno
