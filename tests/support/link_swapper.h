// SPDX-License-Identifier: MIT
#pragma once
// The link_swapper tool as a process for the race tests: it swaps two entries with
// rename(RENAME_EXCHANGE) again and again until the object goes.

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tarno::test {

inline const std::string kLinkSwapperProgram =
    std::string(TARNO_BIN_DIR) + "/../tests/link_swapper";

class LinkSwapper {
 public:
  // `pause_us`: microseconds between two swaps (0: none).
  LinkSwapper(const std::string& a, const std::string& b, int pause_us = 0) {
    const std::string pause = std::to_string(pause_us);
    pid_ = fork();
    if (pid_ == 0) {
      execl(kLinkSwapperProgram.c_str(), "link_swapper", a.c_str(), b.c_str(), "--pause-us",
            pause.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~LinkSwapper() { Stop(); }
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;

  // Ends the swapping: the tool's exit code (0 when every swap worked), -1 when it
  // did not exit of itself.
  int Stop() {
    if (pid_ > 0 && Running()) kill(pid_, SIGTERM);
    Reap(0);
    return code_;
  }
  // True while it swaps (it ends at once when an entry is missing).
  bool Running() { return !Reap(WNOHANG); }

 private:
  // True once the tool has ended (its code then kept).
  bool Reap(int options) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &status, options);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    code_ = got == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return true;
  }

  pid_t pid_ = -1;
  int code_ = -1;
};

}  // namespace tarno::test
