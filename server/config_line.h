// SPDX-License-Identifier: MIT
#pragma once
// One line of TARNOREQ.CFG as the server reads it: upper-cased, trimmed, split into
// keyword and value; and the rules by which a value becomes a directory, a number or
// a time of day. Text only: nothing here touches a file or the server's state.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

// The per-line preparation: keyword and value of one configuration line (the line
// upper-cased and trimmed as the reader does it); an empty keyword when it has none.
// `text` is the whole prepared line (QUIT is a line of that text alone).
struct ConfigLine {
  std::string keyword;
  std::string value;
  std::string text;
};
ConfigLine PrepareConfigLine(std::string_view line);

// The number rule of the configuration: not a number (or not 32-bit) gives 0.
std::int32_t ConfigNumber(std::string_view value);

// REQS and PATH: one final backslash is dropped, then one is put back, so the value
// works whether or not the sysop wrote it.
std::string ConfigDirectory(std::string_view value);

// TIM3 / TIM4: seconds since midnight from the hours of characters 1-2 and the
// minutes of characters 4-5; the separator is not looked at and nothing is
// range-tested (two characters each: the sum always fits).
std::int32_t ConfigDailySeconds(std::string_view value);

}  // namespace tarno
