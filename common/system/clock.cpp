// SPDX-License-Identifier: MIT
#include "common/system/clock.h"

#include <poll.h>

#include <cerrno>
#include <ctime>

namespace tarno {

namespace {

struct LocalNow {
  std::tm fields{};
  long nanoseconds = 0;
};

LocalNow ReadLocalNow() {
  LocalNow now;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t seconds = ts.tv_sec;
  localtime_r(&seconds, &now.fields);
  now.nanoseconds = ts.tv_nsec;
  return now;
}

}  // namespace

// ---- SystemClock ----

ClockDate SystemClock::GetDate() {
  const LocalNow now = ReadLocalNow();
  ClockDate date;
  date.year = now.fields.tm_year + 1900;
  date.month = now.fields.tm_mon + 1;
  date.day = now.fields.tm_mday;
  date.dayOfWeek = now.fields.tm_wday;
  return date;
}

ClockTime SystemClock::GetTime() {
  const LocalNow now = ReadLocalNow();
  ClockTime time;
  time.hour = now.fields.tm_hour;
  time.minute = now.fields.tm_min;
  // A leap second shows as :59, as DOS never showed :60.
  time.second = now.fields.tm_sec > 59 ? 59 : now.fields.tm_sec;
  time.hundredths = static_cast<int>(now.nanoseconds / 10'000'000);
  return time;
}

void SystemClock::Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{};
  wait.tv_sec = milliseconds / 1000;
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
  // A signal (SIGWINCH, SIGINT) cuts the sleep short; sleep the rest so a pause keeps
  // its length. The handlers only set flags, which the caller sees afterwards.
  timespec remaining{};
  while (nanosleep(&wait, &remaining) == -1 && errno == EINTR) wait = remaining;
}

void SystemClock::WaitForDescriptors(int milliseconds, const int* descriptors, int count) {
  constexpr int kMostDescriptors = 8;
  pollfd fds[kMostDescriptors];
  int used = 0;
  for (int i = 0; i < count && used < kMostDescriptors; ++i) {
    if (descriptors[i] >= 0) fds[used++] = {descriptors[i], POLLIN, 0};
  }
  if (used == 0) {
    Pause(milliseconds);
    return;
  }
  // A signal ends the wait (EINTR): its flag is what the caller looks at next.
  poll(fds, static_cast<nfds_t>(used), milliseconds < 0 ? 0 : milliseconds);
}

std::int64_t SystemClock::MonotonicMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace tarno

namespace tarno {

std::int64_t SystemClock::UnixSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec);
}

}  // namespace tarno
