// SPDX-License-Identifier: MIT
#include "common/system/work_behind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace tarno {
namespace {

// Each piece runs once, in the order handed over, off the caller's thread; a hand-over
// waits for the piece before it, Wait for the last, and the destructor for what is left.
TEST(WorkBehind, RunsEachPieceInOrderAndWaitsForItBeforeTheNext) {
  std::vector<int> done;
  std::vector<std::thread::id> on;
  {
    WorkBehind behind;
    for (int i = 0; i < 50; ++i) {
      behind.HandOver([&done, &on, i] {
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done.push_back(i);
        on.push_back(std::this_thread::get_id());
      });
    }
    behind.Wait();
    ASSERT_EQ(done.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_NE(on.front(), std::this_thread::get_id());
    // Stopped, it starts again at the next hand-over; the destructor waits for it.
    behind.Stop();
    behind.HandOver([&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done.push_back(50);
    });
  }
  EXPECT_EQ(done.size(), 51u);
}

}  // namespace
}  // namespace tarno
