// SPDX-License-Identifier: MIT
#include "common/testing/fake_clock.h"

#include <cstdint>

namespace tarno {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Days since 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm),
// so the fake clock needs no time zone and no libc table.
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so a leap day falls at the end of its year and January and
  // February belong to the year before.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1996-06-14, era is 4, yoe 396, doy 105 and doe 144741, which gives day 9661.
  return era * 146097 + doe - 719468;
}

ClockDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  // Division truncates toward zero, so a negative z is shifted first to round the era down and
  // keep doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  ClockDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  // 1970-01-01 was a Thursday.
  std::int64_t weekday = (days + 4) % 7;
  // The remainder takes the sign of the dividend: day -5 gives -1, which becomes 6, with Sunday as
  // 0.
  if (weekday < 0) weekday += 7;
  date.dayOfWeek = static_cast<int>(weekday);
  return date;
}

}  // namespace

FakeClock::FakeClock() { Set(1996, 6, 14); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second,
                    int hundredths) {
  days_ = DaysFromCivil(year, month, day);
  millisOfDay_ = 0;
  SetTime(hour, minute, second, hundredths);
}

void FakeClock::SetTime(int hour, int minute, int second, int hundredths) {
  millisOfDay_ = ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 +
                 static_cast<std::int64_t>(hundredths) * 10;
  // Out-of-range fields carry into the date rather than leaving an impossible time.
  Advance(0);
}

void FakeClock::Advance(std::int64_t milliseconds) {
  std::int64_t total = millisOfDay_ + milliseconds;
  std::int64_t day_shift = total / kMillisPerDay;
  total %= kMillisPerDay;
  // A negative remainder borrows a day: one millisecond back from midnight gives 86,399,999 on the
  // previous day.
  if (total < 0) {
    total += kMillisPerDay;
    --day_shift;
  }
  days_ += day_shift;
  millisOfDay_ = total;
  // Moving back, or setting the date or time, never lowers the monotonic count.
  if (milliseconds > 0) monotonic_ += milliseconds;
}

ClockDate FakeClock::GetDate() { return CivilFromDays(days_); }

ClockTime FakeClock::GetTime() {
  ClockTime time;
  std::int64_t rest = millisOfDay_;
  time.hour = static_cast<int>(rest / 3'600'000);
  rest %= 3'600'000;
  time.minute = static_cast<int>(rest / 60'000);
  rest %= 60'000;
  time.second = static_cast<int>(rest / 1000);
  // Truncated, not rounded: 239 ms shows as 23 hundredths.
  time.hundredths = static_cast<int>((rest % 1000) / 10);
  return time;
}

void FakeClock::Pause(int milliseconds) {
  // Returning here keeps a negative pause from turning the clock back or reducing the pause total.
  if (milliseconds <= 0) return;
  paused_ += milliseconds;
  Advance(milliseconds);
}

std::int64_t FakeClock::MonotonicMilliseconds() { return monotonic_; }

// Holds before 1970 too, since millisOfDay_ is never negative: the last second of 1969 gives
// -86400 + 86399 = -1.
std::int64_t FakeClock::UnixSeconds() { return days_ * 86400 + millisOfDay_ / 1000; }

}  // namespace tarno
