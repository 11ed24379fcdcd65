// SPDX-License-Identifier: MIT
#include "server/clock_texts.h"

#include <cstdio>
#include <string>

namespace tarno {

namespace {

// Two digits, a leading "0" for a one-digit value. Values outside 0-99 never come
// from the clock; they are written whole rather than cut.
std::string TwoDigits(std::int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
  return text;
}

void ReadTimeFields(Server& server) {
  const ClockTime time = server.console.GetClock().GetTime();
  server.clock.hour = time.hour;
  server.clock.minute = time.minute;
  server.clock.second = time.second;
  server.clock.hundredths = time.hundredths;
}

}  // namespace

std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  // March counts as month 0, so the leap day falls at the end of the counted year.
  std::int32_t y = year;
  std::int32_t m = month - 3;
  if (month < 3) {
    y = year - 1;
    m = month + 9;
  }
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day + 58;
}

std::int32_t SecondsOfDay(std::int32_t hour, std::int32_t minute, std::int32_t second) {
  return hour * 3600 + minute * 60 + second;
}

void RefreshClock(Server& server) {
  ClockState& clock = server.clock;
  // The date is read before the time, as DOS did: a read across midnight pairs the
  // old day with the new time until the next refresh.
  const ClockDate date = server.console.GetClock().GetDate();
  clock.year = date.year;
  clock.month = date.month;
  clock.day = date.day;
  clock.DateText =
      TwoDigits(clock.month) + "/" + TwoDigits(clock.day) + "/" + std::to_string(clock.year);
  clock.DayNumber = DayNumber(clock.year, clock.month, clock.day);

  ReadTimeFields(server);
  const std::string hms =
      TwoDigits(clock.hour) + ":" + TwoDigits(clock.minute) + ":" + TwoDigits(clock.second);
  clock.ClockText = hms;
  clock.StampText = hms + ":" + TwoDigits(clock.hundredths);
}

void ReadTimeOfDay(Server& server) { ReadTimeFields(server); }

void UpdateNowSeconds(Server& server) {
  server.clock.NowSeconds =
      SecondsOfDay(server.clock.hour, server.clock.minute, server.clock.second);
}

}  // namespace tarno
