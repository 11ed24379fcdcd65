// SPDX-License-Identifier: MIT
#pragma once
// Gives a test file the last-write time of a local date, at noon.

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

namespace tarno::test {

inline bool SetLocalDate(const std::string& path, int year, int month, int day) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = 12;
  when.tm_isdst = -1;
  const std::time_t at = std::mktime(&when);
  const timespec times[2] = {{at, 0}, {at, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace tarno::test
