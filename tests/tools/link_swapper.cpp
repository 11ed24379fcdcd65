// SPDX-License-Identifier: MIT
// A node racing the server: swaps two directory entries (links, files or directories)
// with one atomic rename(RENAME_EXCHANGE) after another until SIGTERM or SIGINT, so a
// name keeps changing what it stands for while the server works on it.
//   link_swapper PATH_A PATH_B [--pause-us N] [--pid-file PATH]
// Ends with 0 and the number of swaps on standard output; 2 for a bad call, 1 when a
// swap fails (an entry missing, another file system).
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t stop = 0;

void Stop(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  const char* a = nullptr;
  const char* b = nullptr;
  const char* pid_file = nullptr;
  long pause_us = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pause-us") == 0 && i + 1 < argc) {
      pause_us = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--pid-file") == 0 && i + 1 < argc) {
      pid_file = argv[++i];
    } else if (a == nullptr) {
      a = argv[i];
    } else if (b == nullptr) {
      b = argv[i];
    } else {
      a = nullptr;
      break;
    }
  }
  if (a == nullptr || b == nullptr) {
    std::fprintf(stderr, "usage: link_swapper PATH_A PATH_B [--pause-us N] [--pid-file PATH]\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  if (pid_file != nullptr) {
    if (FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  unsigned long swaps = 0;
  while (stop == 0) {
    if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0) {
      std::fprintf(stderr, "link_swapper: %s <-> %s: %s\n", a, b, std::strerror(errno));
      return 1;
    }
    ++swaps;
    if (pause_us > 0) usleep(static_cast<useconds_t>(pause_us));
  }
  std::printf("%lu\n", swaps);
  return 0;
}
