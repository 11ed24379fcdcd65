// SPDX-License-Identifier: MIT
#pragma once
// TARNOREQ.CFG into ServerConfig.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// The longest SCAN wait: a day. A longer one is taken as a day.
inline constexpr std::int32_t kLongestScan = 86400;

// Reads TARNOREQ.CFG from the current directory (busy retry with status and bell; a
// missing file ends the program through ProgramHalt{2}). A re-read (loop.Rereading)
// skips LOGS lines and clears Rereading at its end.
void ReadConfiguration(Server& server);

// The per-line preparation: keyword and value of one configuration line (the line
// upper-cased and trimmed as the reader does it); an empty keyword when it has none.
// `text` is the whole prepared line (QUIT is a line of that text alone).
struct ConfigLine {
  std::string keyword;
  std::string value;
  std::string text;
};
ConfigLine PrepareConfigLine(std::string_view line);
// Applies one prepared line; returns false for QUIT (reading ends).
bool ApplyConfigLine(Server& server, const ConfigLine& line);
// The number rule of the configuration: not a number (or not 32-bit) gives 0.
std::int32_t ConfigNumber(std::string_view value);

}  // namespace tarno
