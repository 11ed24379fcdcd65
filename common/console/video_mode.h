// SPDX-License-Identifier: MIT
#pragma once
// The BIOS video modes the programs tell apart, and the one that the environment
// stands for on a terminal.

namespace tarno {

constexpr int kVideoModeColour = 3;
constexpr int kVideoModeMonochrome = 7;

// The BIOS video mode that the environment stands for: 7 (monochrome) when TERM is
// unset, empty or "dumb", or NO_COLOR is set to a non-empty value; 3 otherwise.
int VideoModeFor(const char* term, const char* no_color);
int VideoModeFromEnvironment();

}  // namespace tarno
