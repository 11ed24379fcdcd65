// SPDX-License-Identifier: MIT
#include "common/system/service_notifier.h"

#include <gtest/gtest.h>

namespace tarno {
namespace {

// systemd sets WATCHDOG_USEC for the service's main process, and WATCHDOG_PID when
// the interval is meant for one process only.
TEST(WatchdogInterval, OnlyAWholeNumberForThisProcess) {
  struct Case {
    const char* usec;
    const char* pid;
    std::int64_t interval;
  };
  const Case cases[] = {
      {"30000000", nullptr, 30000000},
      {"30000000", "42", 30000000},
      {"30000000", "43", 0},
      {"30000000", "x42", 0},
      {nullptr, nullptr, 0},
      {"", nullptr, 0},
      {"0", nullptr, 0},
      {"-5", nullptr, 0},
      {"12s", nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WatchdogInterval(c.usec, c.pid, 42), c.interval)
        << (c.usec ? c.usec : "(unset)") << " " << (c.pid ? c.pid : "(unset)");
}

}  // namespace
}  // namespace tarno
