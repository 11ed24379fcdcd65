// SPDX-License-Identifier: MIT
#include "server/clock_texts.h"

#include <gtest/gtest.h>

#include "common/testing/fake_clock.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

using test::ServerFixture;

// Checks the date and time texts, the day count and the seconds of the day that a Server keeps in
// its clock member. The fixture tests set a fake clock, call RefreshClock, ReadTimeOfDay or
// UpdateNowSeconds, and compare the fields each call should change or leave alone. NowSeconds
// moves only with UpdateNowSeconds, so a test calls that after a reading. The last test puts
// midnight between the date read and the time read.
TEST(DayNumber, CountsCalendarDays) {
  EXPECT_EQ(DayNumber(1996, 6, 14), 729188);
  struct Pair {
    int y1, m1, d1, y2, m2, d2;
  };
  // Each second date is the day after the first.
  const Pair pairs[] = {
      {1996, 2, 28, 1996, 2, 29}, {1996, 2, 29, 1996, 3, 1}, {1999, 12, 31, 2000, 1, 1},
      {1997, 2, 28, 1997, 3, 1},  {2000, 2, 29, 2000, 3, 1}, {2099, 12, 31, 2100, 1, 1},
      {1980, 1, 31, 1980, 2, 1},  {2100, 2, 28, 2100, 3, 1},
  };
  for (const Pair& p : pairs) {
    EXPECT_EQ(DayNumber(p.y2, p.m2, p.d2), DayNumber(p.y1, p.m1, p.d1) + 1)
        << p.y1 << "-" << p.m1 << "-" << p.d1;
  }
  // February 29, 1996 lies before the earlier date, so the span holds no leap day and is 365 days,
  // not 366.
  EXPECT_EQ(DayNumber(1997, 6, 14) - DayNumber(1996, 6, 14), 365);
  EXPECT_EQ(SecondsOfDay(23, 59, 59), 86399);
}

class ClockTextsTest : public ServerFixture {};

TEST_F(ClockTextsTest, TextsHaveLeadingZerosAndNoSpaces) {
  struct Case {
    int y, mo, d, h, mi, s, hs;
    const char *date, *stamp, *clock;
  };
  const Case cases[] = {
      {2000, 1, 5, 9, 5, 3, 7, "01/05/2000", "09:05:03:07", "09:05:03"},
      {1996, 12, 31, 23, 59, 59, 99, "12/31/1996", "23:59:59:99", "23:59:59"},
      {1980, 1, 1, 0, 0, 0, 0, "01/01/1980", "00:00:00:00", "00:00:00"},
  };
  Server& server = S();
  for (const Case& c : cases) {
    clock.Set(c.y, c.mo, c.d, c.h, c.mi, c.s, c.hs);
    // No time of day gives -1, so a write to NowSeconds by RefreshClock would show.
    server.clock.NowSeconds = -1;
    RefreshClock(server);
    EXPECT_EQ(server.clock.DateText.Str(), c.date);
    EXPECT_EQ(server.clock.StampText.Str(), c.stamp);
    EXPECT_EQ(server.clock.ClockText.Str(), c.clock);
    EXPECT_EQ(server.clock.DayNumber, DayNumber(c.y, c.mo, c.d));
    EXPECT_EQ(server.clock.month, c.mo);  // the calendar month, not the shifted one
    EXPECT_EQ(server.clock.NowSeconds, -1) << "RefreshClock leaves NowSeconds alone";
    UpdateNowSeconds(server);
    // For 09:05:03 this is 32400 + 300 + 3 = 32703; the hundredths do not count.
    EXPECT_EQ(server.clock.NowSeconds, c.h * 3600 + c.mi * 60 + c.s);
  }
}

TEST_F(ClockTextsTest, ReadTimeOfDayChangesOnlyTheTimeFields) {
  Server& server = S();
  clock.Set(1996, 6, 14, 10, 0, 0, 50);
  RefreshClock(server);
  UpdateNowSeconds(server);
  // The date moves along with the time, so a date read by ReadTimeOfDay would show as day 15.
  clock.Set(1996, 6, 15, 11, 30, 15, 20);
  ReadTimeOfDay(server);
  EXPECT_EQ(server.clock.hour, 11);
  EXPECT_EQ(server.clock.minute, 30);
  EXPECT_EQ(server.clock.second, 15);
  EXPECT_EQ(server.clock.hundredths, 20);
  EXPECT_EQ(server.clock.day, 14);
  EXPECT_EQ(server.clock.DateText.Str(), "06/14/1996");
  EXPECT_EQ(server.clock.ClockText.Str(), "10:00:00");
  EXPECT_EQ(server.clock.NowSeconds, 36000);
  UpdateNowSeconds(server);
  EXPECT_EQ(server.clock.NowSeconds, 11 * 3600 + 30 * 60 + 15);
}

// A clock whose midnight falls between the date read and the time read.
class MidnightBetweenReads : public Clock {
 public:
  explicit MidnightBetweenReads(FakeClock& inner) : inner_(inner) {}
  ClockDate GetDate() override {
    // The date is taken before the clock moves: the caller gets the old day, and the GetTime that
    // follows sees the new one.
    const ClockDate date = inner_.GetDate();
    if (armed_) {
      inner_.Advance(1000);
      armed_ = false;
    }
    return date;
  }
  ClockTime GetTime() override { return inner_.GetTime(); }
  void Pause(int ms) override { inner_.Pause(ms); }
  std::int64_t MonotonicMilliseconds() override { return inner_.MonotonicMilliseconds(); }
  std::int64_t UnixSeconds() override { return inner_.UnixSeconds(); }
  void Arm() { armed_ = true; }

 private:
  FakeClock& inner_;
  // Stays false until Arm, so a date read while the console and server are built cannot use up the
  // jump.
  bool armed_ = false;
};

TEST_F(ClockTextsTest, RefreshAcrossMidnightPairsOldDateWithNewTime) {
  MidnightBetweenReads odd(clock);
  Console oddConsole(backend, keys, odd);
  NoMultitasker absent;
  Server server(oddConsole, commands, absent);
  // Half a second before midnight: the jump of 1000 ms ends at 00:00:00.50 on the 15th.
  clock.Set(1996, 6, 14, 23, 59, 59, 50);
  odd.Arm();
  RefreshClock(server);
  EXPECT_EQ(server.clock.DateText.Str(), "06/14/1996");
  EXPECT_EQ(server.clock.DayNumber, 729188);
  // Reading the time before the date would give 23:59:59:50 here.
  EXPECT_EQ(server.clock.StampText.Str(), "00:00:00:50");
  // The jump happens once, so this refresh reads date and time from the same day.
  RefreshClock(server);
  EXPECT_EQ(server.clock.DateText.Str(), "06/15/1996");
  EXPECT_EQ(server.clock.DayNumber, 729189);
  EXPECT_EQ(server.clock.ClockText.Str(), "00:00:00");
}

}  // namespace
}  // namespace tarno
