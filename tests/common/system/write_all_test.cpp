// SPDX-License-Identifier: MIT
#include "common/system/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace tarno {
namespace {

// Does nothing on purpose: SIGALRM's default action would end the process, and an ignored signal
// would not interrupt write(2).
void Ignore(int) {}

// A pipe that a slow reader drains while a timer interrupts the writer every
// millisecond (no SA_RESTART): write(2) keeps returning short counts and EINTR.
TEST(WriteAll, ShortWritesAndInterruptedWritesLoseNoByte) {
  struct sigaction action {};
  action.sa_handler = Ignore;
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string bytes(std::size_t(4) << 20, '\0');
  // The pattern repeats every 251 bytes (i = 36 gives 252 % 251 = 1), out of step with the
  // 4096-byte reads, so a lost or doubled block shows in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);

  std::string got;
  // The reader has to be running before WriteAll starts, since 4 MiB overfills the pipe and the
  // writer would block for good.
  std::thread reader([&] {
    sigset_t alarm;  // the timer's signals are for the writer
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const itimerval every_millisecond{{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_millisecond, nullptr);
  const int error = WriteAll(fds[1], bytes);
  // A zero interval disarms the timer, which must come before the saved SIGALRM action is put
  // back.
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  // Closing the only write end gives the reader its end of file; without it join would never
  // return.
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGALRM, &saved, nullptr);

  EXPECT_EQ(error, 0);
  EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes";
}

TEST(WriteAll, GivesTheErrnoOfTheWriteThatFailed) {
  // Linux's /dev/full opens normally but fails each write with ENOSPC.
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "needs /dev/full";
  EXPECT_EQ(WriteAll(full, "x"), ENOSPC);
  close(full);
  EXPECT_EQ(WriteAll(-1, "x"), EBADF);
  EXPECT_EQ(WriteAll(-1, ""), 0) << "nothing to write is no write";
}

}  // namespace
}  // namespace tarno
