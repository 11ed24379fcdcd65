// SPDX-License-Identifier: MIT
#include "common/console/video_mode.h"

#include <cstdlib>
#include <cstring>

namespace tarno {

// Both strings may be null, as getenv gives for an unset variable, so each pointer is tested
// before it is read; a filled NO_COLOR wins over TERM.
int VideoModeFor(const char* term, const char* no_color) {
  if (no_color != nullptr && no_color[0] != '\0') return kVideoModeMonochrome;
  if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0)
    return kVideoModeMonochrome;
  return kVideoModeColour;
}

int VideoModeFromEnvironment() {
  return VideoModeFor(std::getenv("TERM"), std::getenv("NO_COLOR"));
}

}  // namespace tarno
