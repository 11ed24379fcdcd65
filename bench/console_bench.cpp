// SPDX-License-Identifier: MIT
// Console output cost: the terminal writer's bytes and time for a full repaint and for
// a one-cell frame, and a stream of 200,000 teletype writes (as a fast conversion shows
// its entries) through the terminal backend on a pseudo-terminal, with the frames it
// sent: pacing keeps them near 60 a second however fast the output comes.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/console/terminal_backend.h"
#include "common/console/terminal_writer.h"
#include "common/console/video_mode.h"
#include "common/testing/scripted_keys.h"

using namespace tarno;

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The seed shifts each row's colours and characters, so screens made with seeds 0 and 1 differ in
// every written cell: at row 2, column index 30, 60 % 40 gives 0xC4 for seed 0 and 0xC5 for seed
// 1.
ScreenBuffer BusyScreen(int seed) {
  ScreenBuffer screen;
  for (int row = 1; row <= 25; ++row) {
    screen.SetTextColor((row + seed) % 16);
    screen.SetTextBackground((row + seed) % 8);
    screen.GotoXY(1, row);
    for (int column = 0; column < 79; ++column)
      screen.Write(static_cast<char>(0xB0 + (row * column + seed) % 40));
  }
  return screen;
}

}  // namespace

int main() {
  {
    TerminalWriter writer;
    const ScreenBuffer a = BusyScreen(0), b = BusyScreen(1);
    std::size_t bytes = 0;
    const int rounds = 2000;
    const auto start = std::chrono::steady_clock::now();
    // Odd rounds show a and even ones b, so successive frames never match. The even round count
    // ends on a, the screen the one-cell test starts from.
    for (int i = 0; i < rounds; ++i) bytes += writer.Frame(i % 2 ? a : b).size();
    const double s = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("writer: every cell changed: %.0f bytes a frame, %.1f us a frame\n",
                double(bytes) / rounds, 1e6 * s / rounds);

    ScreenBuffer screen = a;
    // Sent before the clock starts and left out of the byte count, so only one-cell changes are
    // measured.
    writer.Frame(screen);
    bytes = 0;
    const auto start2 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
      screen.GotoXY(33, 12);
      // Cycles through slash, 0xC4 and backslash, so the cell differs from the frame before each
      // time.
      screen.Write("/\xC4\\"[i % 3]);
      bytes += writer.Frame(screen).size();
    }
    const double s2 = Seconds(std::chrono::steady_clock::now() - start2);
    std::printf("writer: one cell changed: %.1f bytes a frame, %.2f us a frame\n",
                double(bytes) / 100000, 1e6 * s2 / 100000);
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::printf("stream: no pseudo-terminal here, skipped\n");
    return 0;
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  ioctl(master, TIOCSWINSZ, &size);
  std::atomic<bool> done{false};
  std::atomic<long> received{0};
  // Must run while the console writes: a pseudo-terminal holds little unread output, and a full
  // one would block the writer.
  std::thread reader([&] {  // the terminal side: takes everything that comes
    char buffer[65536];
    pollfd fd{master, POLLIN, 0};
    // After done is set, the loop goes on until nothing is waiting, so the last bytes are counted
    // too. The 20 ms wait below bounds how late it notices done.
    while (!done || poll(&fd, 1, 0) > 0) {
      if (poll(&fd, 1, 20) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) received += n;
      }
    }
  });
  SystemClock clock;
  TerminalBackend backend(slave, slave, clock, ConsoleOptions{}, kVideoModeColour);
  backend.Start();
  ScriptedKeyboard keys;
  Console console(backend, keys, clock);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200000; ++i) {
    console.GotoXY(21, 21);
    console.Write("DOOM" + std::to_string(i) + ".ZIP     ");
    console.GotoXY(33, 12);
    console.Write("/\xC4\\"[i % 3]);
  }
  // Inside the timed span, so the cost of this last flush counts.
  console.Flush(true);
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  console.Finish();
  // Set only after Finish, so the reader is still there for any closing output.
  done = true;
  reader.join();
  std::printf("stream: 400,000 writes in %.2f s, %d frames (%.0f a second), %ld bytes sent\n", s,
              backend.FramesSent(), backend.FramesSent() / s, long(received));
  // Closed only after the join: a hang-up keeps poll on the master returning at once, and the
  // reader's loop might not end.
  close(slave);
  close(master);
  return 0;
}
