// SPDX-License-Identifier: MIT
#pragma once
// File time stamps as DOS packs them: the date in the high word (years from 1980,
// month, day) and the time in the low word (hours, minutes, two-second steps).

#include <cstdint>
#include <ctime>

namespace tarno {

// Packs a host time (local time) as DOS does: years before 1980 give 1980-01-01
// 00:00:00, years after 2107 give 2107-12-31 23:59:58.
std::uint32_t PackDosTime(std::time_t host_time);
struct DosDateTime {
  int year, month, day, hour, minute, second;
};
DosDateTime UnpackDosTime(std::uint32_t dos_time);

}  // namespace tarno
