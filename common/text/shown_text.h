// SPDX-License-Identifier: MIT
#pragma once
// Outside text (a caller's request line, a host path) as a screen row or a log line
// carries it.

#include <string>
#include <string_view>

namespace tarno {

// Each control character (below 32) becomes "?", so neither a window row nor a
// terminal that shows the log is driven by it; every other byte stays.
std::string ShownText(std::string_view text);

}  // namespace tarno
