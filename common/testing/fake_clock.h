// SPDX-License-Identifier: MIT
#pragma once
// A clock for tests: local time that moves only when told or when the program pauses,
// so a day of server time runs in milliseconds of test time.

#include <cstdint>

#include "common/system/clock.h"

namespace tarno {

// Local time that moves only when told or when the program pauses.
class FakeClock : public Clock {
 public:
  FakeClock();  // 1996-06-14 00:00:00.00
  void Set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
           int hundredths = 0);
  void SetTime(int hour, int minute, int second, int hundredths = 0);  // same day
  void Advance(std::int64_t milliseconds);

  ClockDate GetDate() override;
  ClockTime GetTime() override;
  void Pause(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;
  // The local time it shows, counted as if it were UTC.
  std::int64_t UnixSeconds() override;

  std::int64_t PausedMilliseconds() const { return paused_; }  // total of all pauses

 private:
  std::int64_t days_ = 0;         // days since 1970-01-01
  std::int64_t millisOfDay_ = 0;  // 0 to 86,399,999
  std::int64_t monotonic_ = 0;
  std::int64_t paused_ = 0;
};

}  // namespace tarno
