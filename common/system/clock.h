// SPDX-License-Identifier: MIT
#pragma once
// The clock: local date, time of day with hundredths, and a pause. Programs reach
// time only through this interface; tests put a fake clock (common/testing) in its
// place, so a day of server time runs in milliseconds.

#include <cstdint>

namespace tarno {

struct ClockDate {
  int year = 1980;    // 1980 to 2099 as DOS gives it
  int month = 1;      // 1 to 12
  int day = 1;        // 1 to 31
  int dayOfWeek = 2;  // 0 Sunday to 6 Saturday
};

struct ClockTime {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockDate GetDate() = 0;
  virtual ClockTime GetTime() = 0;
  // Waits the given milliseconds (nothing for 0 or less).
  virtual void Pause(int milliseconds) = 0;
  // Milliseconds from an arbitrary start, never going back (for timeouts and frame pacing).
  virtual std::int64_t MonotonicMilliseconds() = 0;
  // Seconds since 1970-01-01 00:00 UTC, as file times count them (for the age of a file).
  virtual std::int64_t UnixSeconds() = 0;
  // Waits up to the given milliseconds, ending early when one of the descriptors is
  // readable or a signal arrives. A clock without real time (a test's) just pauses.
  virtual void WaitForDescriptors(int milliseconds, const int* /*descriptors*/, int /*count*/) {
    Pause(milliseconds);
  }
};

class SystemClock : public Clock {
 public:
  ClockDate GetDate() override;
  ClockTime GetTime() override;
  void Pause(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;
  std::int64_t UnixSeconds() override;
  void WaitForDescriptors(int milliseconds, const int* descriptors, int count) override;
};

}  // namespace tarno
