// SPDX-License-Identifier: MIT
#include "common/system/work_behind.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/child_process.h"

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

// A stop signal's handler runs on the caller's threads, never in the middle of the
// work behind; the caller's own mask is as it was.
TEST(WorkBehind, TheThreadTakesNoSignals) {
  sigset_t before;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
  bool int_blocked = false;
  bool term_blocked = false;
  WorkBehind behind;
  behind.HandOver([&] {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    int_blocked = sigismember(&mask, SIGINT) == 1;
    term_blocked = sigismember(&mask, SIGTERM) == 1;
  });
  behind.Wait();
  EXPECT_TRUE(behind.OnThread());
  EXPECT_TRUE(int_blocked);
  EXPECT_TRUE(term_blocked);
  sigset_t after;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
}

// A fault in the work behind still reaches the program's fault handler (which gives
// the terminal back): the signals of a fault are never blocked on the thread, where the
// kernel would end the process without a handler.
TEST(WorkBehind, AFaultOnTheThreadReachesTheFaultHandler) {
  // An illegal instruction: a real fault, and one the address sanitizer leaves to the
  // program's own handler.
  const int result = test::RunInChild([] {
    struct sigaction action = {};
    action.sa_handler = [](int) { _exit(42); };
    sigaction(SIGILL, &action, nullptr);
    WorkBehind behind;
    behind.HandOver([] { __builtin_trap(); });
    behind.Wait();
    return 1;
  });
  EXPECT_EQ(result, 42);
}

}  // namespace
}  // namespace tarno
