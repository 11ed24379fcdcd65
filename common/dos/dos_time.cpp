// SPDX-License-Identifier: MIT
#include "common/dos/dos_time.h"

namespace tarno {

// Converts between a host time and the 32-bit DOS stamp, in both directions. Packing clamps the
// year to 1980 through 2107 and halves the seconds, so an odd second comes back one lower;
// unpacking splits the fields without checking them.
std::uint32_t PackDosTime(std::time_t host_time) {
  struct tm local {};
  if (localtime_r(&host_time, &local) == nullptr) return 0x00210000;
  int year = local.tm_year + 1900;
  if (year < 1980) return 0x00210000;                                        // 1980-01-01 00:00:00
  // The year has seven bits, so 127 (2107) is the last that fits: 127 << 9 | 12 << 5 | 31 is
  // 0xFF9F.
  if (year > 2107) return (0xFF9Fu << 16) | (23u << 11) | (59u << 5) | 29u;  // 2107-12-31 23:59:58
  std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                       (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                       static_cast<std::uint32_t>(local.tm_mday);
  int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  std::uint32_t time = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                       (static_cast<std::uint32_t>(local.tm_min) << 5) |
                       static_cast<std::uint32_t>(second / 2);
  return (date << 16) | time;
}

// A stamp of 0 gives month 0 and day 0, which is no calendar date.
DosDateTime UnpackDosTime(std::uint32_t dos_time) {
  std::uint32_t date = dos_time >> 16;
  std::uint32_t time = dos_time & 0xFFFF;
  return DosDateTime{static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15),
                     static_cast<int>(date & 31),          static_cast<int>(time >> 11),
                     static_cast<int>((time >> 5) & 63),   static_cast<int>((time & 31) * 2)};
}

}  // namespace tarno
