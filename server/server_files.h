// SPDX-License-Identifier: MIT
#pragma once
// The names of the files the server reads and writes itself. No node writes any of
// them: nodes write LAN?????.REQ, under another name first.

#include <string_view>

namespace tarno {

// The configuration, read from the current directory.
inline constexpr std::string_view kConfigurationFileName = "TARNOREQ.CFG";
// Request files in the request directory (DOS wildcards: "?" also matches nothing at
// the end of the name part).
inline constexpr std::string_view kRequestPattern = "LAN?????.REQ";
// Requests that a node was still writing when a server stopped.
inline constexpr std::string_view kUnfinishedRequestPattern = "LAN?????.TMP";

}  // namespace tarno
