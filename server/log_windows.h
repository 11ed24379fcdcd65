// SPDX-License-Identifier: MIT
#pragma once
// The activity window and the events panel, framed by direct cell writes.

#include <string_view>

#include "server/server_state.h"

namespace tarno {

void DrawLogFrames(Server& server);
void ShowEventSettings(Server& server);
void RedisplayActivityLines(Server& server);
void AddActivityLine(Server& server, std::string_view line);

}  // namespace tarno
