// SPDX-License-Identifier: MIT
#include "common/system/clock.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/fake_clock.h"

namespace tarno {
namespace {

// Checks calendar and time arithmetic on a clock the tests can set and move, then the real clock
// within loose bounds. Stamp joins a separate date and time reading into one string, so a single
// comparison covers a whole rollover, weekday included. The digit after the slash is the weekday
// counted from Sunday as 0, so Friday 14 June 1996 gives "1996-06-14/5". Pausing and advancing
// both move the fake clock, but only pauses add to its paused total.
std::string Stamp(FakeClock& clock) {
  const ClockDate d = clock.GetDate();
  const ClockTime t = clock.GetTime();
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d/%d %02d:%02d:%02d.%02d", d.year, d.month, d.day,
                d.dayOfWeek, t.hour, t.minute, t.second, t.hundredths);
  return text;
}

TEST(FakeClock, StartsOnFridayFourteenthOfJune1996) {
  FakeClock clock;
  EXPECT_EQ(Stamp(clock), "1996-06-14/5 00:00:00.00");
  EXPECT_EQ(clock.PausedMilliseconds(), 0);
}

TEST(FakeClock, PauseAcrossMidnightMovesToTheNextDate) {
  FakeClock clock;
  // The last argument is in hundredths, so midnight is 100 ms away. A pause of 250 ms uses those
  // up and leaves 150 ms, shown as .15 on the next day.
  clock.SetTime(23, 59, 59, 90);
  // Compared as a difference, so the test does not depend on where the monotonic count begins.
  const std::int64_t before = clock.MonotonicMilliseconds();
  clock.Pause(250);
  EXPECT_EQ(Stamp(clock), "1996-06-15/6 00:00:00.15");
  EXPECT_EQ(clock.PausedMilliseconds(), 250);
  EXPECT_EQ(clock.MonotonicMilliseconds() - before, 250);
  // Zero and negative pauses must change neither the paused total nor the time.
  clock.Pause(0);
  clock.Pause(-5);
  EXPECT_EQ(clock.PausedMilliseconds(), 250);
  EXPECT_EQ(Stamp(clock), "1996-06-15/6 00:00:00.15");
}

TEST(FakeClock, AdvanceIsNotCountedAsAPause) {
  FakeClock clock;
  clock.Advance(3'600'000);
  EXPECT_EQ(Stamp(clock), "1996-06-14/5 01:00:00.00");
  EXPECT_EQ(clock.PausedMilliseconds(), 0);
}

// One second before midnight on the given date, then a second on.
struct Rollover {
  int year, month, day;
  const char* after;
};

// The expected strings include the weekday, so a wrong day count shows up even where the date
// looks right.
TEST(FakeClock, MonthYearAndLeapDayEnds) {
  const Rollover cases[] = {
      {1996, 2, 28, "1996-02-29/4 00:00:00.00"},  // leap year
      {1996, 2, 29, "1996-03-01/5 00:00:00.00"},
      {1997, 2, 28, "1997-03-01/6 00:00:00.00"},  // not a leap year
      {1900, 2, 28, "1900-03-01/4 00:00:00.00"},  // century, not leap
      {2000, 2, 28, "2000-02-29/2 00:00:00.00"},  // 400-year leap
      {2100, 2, 28, "2100-03-01/1 00:00:00.00"},
      {1996, 4, 30, "1996-05-01/3 00:00:00.00"},
      {1996, 12, 31, "1997-01-01/3 00:00:00.00"},
      {1999, 12, 31, "2000-01-01/6 00:00:00.00"},
      {1979, 12, 31, "1980-01-01/2 00:00:00.00"},
  };
  for (const Rollover& c : cases) {
    // A fresh clock for each case keeps one rollover from affecting the next.
    FakeClock clock;
    clock.Set(c.year, c.month, c.day, 23, 59, 59);
    clock.Pause(1000);
    EXPECT_EQ(Stamp(clock), c.after) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(FakeClock, LongAdvanceSpansManyDays) {
  FakeClock clock;
  clock.Set(1996, 6, 14, 12, 0, 0);
  // The product is 31,622,400,000 ms, too large for a 32-bit int, hence the 64-bit operand. From
  // 14 June 1996 the next leap day is beyond the span, so 365 days reach 14 June 1997 and the
  // 366th gives the 15th.
  clock.Advance(std::int64_t{366} * 86'400'000);
  EXPECT_EQ(Stamp(clock), "1997-06-15/0 12:00:00.00");
}

TEST(SystemClock, GivesAPlausibleDateAndTime) {
  SystemClock clock;
  const ClockDate d = clock.GetDate();
  const ClockTime t = clock.GetTime();
  EXPECT_GE(d.year, 2000);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12);
  EXPECT_TRUE(d.day >= 1 && d.day <= 31);
  EXPECT_TRUE(d.dayOfWeek >= 0 && d.dayOfWeek <= 6);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
  EXPECT_TRUE(t.minute >= 0 && t.minute <= 59);
  EXPECT_TRUE(t.second >= 0 && t.second <= 59);
  EXPECT_TRUE(t.hundredths >= 0 && t.hundredths <= 99);
}

TEST(SystemClock, PauseWaitsAtLeastItsLength) {
  SystemClock clock;
  const std::int64_t start = clock.MonotonicMilliseconds();
  clock.Pause(30);
  // There is no upper bound, because a busy system may wake the thread late.
  EXPECT_GE(clock.MonotonicMilliseconds() - start, 30);
}

}  // namespace
}  // namespace tarno
