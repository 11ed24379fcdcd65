// SPDX-License-Identifier: MIT
#pragma once
// Runs a piece of a test in a forked child: for another process holding a lock, or
// for an unprivileged user (root ignores mode bits, so a read-only file needs one).

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tarno::test {

constexpr int kChildCannotDrop = 250;  // the child could not become an ordinary user

// Runs body in a child and gives its result (0 to 255), or -1 when it did not exit.
// With `as_nobody` a child running as root first drops to uid and gid 65534.
inline int RunInChild(const std::function<int()>& body, bool as_nobody = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (as_nobody && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(kChildCannotDrop);
      }
    }
    int result = body();
    _exit(result & 0xFF);
  }
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarno::test
