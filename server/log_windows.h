// SPDX-License-Identifier: MIT
#pragma once
// The activity window and the events panel, framed by direct cell writes.

#include <cstddef>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

void DrawLogFrames(Server& server);
void ShowEventSettings(Server& server);
void RedisplayActivityLines(Server& server);
// The activity window's width: the characters of a line it shows.
inline constexpr std::size_t kActivityLineWidth = 75;
// `line` on top of the window; the journal gets `noted` (the line itself unless told).
void AddActivityLine(Server& server, std::string_view line, std::string_view noted = {});

}  // namespace tarno
