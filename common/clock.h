#pragma once
// The clock: local date, time of day with hundredths, and a pause. Programs reach
// time only through this interface; FakeClock makes a day of server time run in
// milliseconds of test time.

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
};

class SystemClock : public Clock {
 public:
  ClockDate GetDate() override;
  ClockTime GetTime() override;
  void Pause(int milliseconds) override;
  std::int64_t MonotonicMilliseconds() override;
};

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

  std::int64_t PausedMilliseconds() const { return paused_; }  // total of all pauses

 private:
  std::int64_t days_ = 0;         // days since 1970-01-01
  std::int64_t millisOfDay_ = 0;  // 0 to 86,399,999
  std::int64_t monotonic_ = 0;
  std::int64_t paused_ = 0;
};

}  // namespace tarno
