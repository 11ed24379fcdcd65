// SPDX-License-Identifier: MIT
#pragma once
// tarnodir as a process for the tests that run the real program: where it is built,
// and a headless run with piped input, as a nightly job runs it.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"
#include "support/scratch_directory.h"
#include "support/shell.h"

namespace tarno::test {

struct HeadlessOutcome {
  int code = -1;
  std::string out;
  std::string err;
};

// The real program, headless, in `dir` with drive D: mapped to `drive` (a tree or an
// image file), `input` on its standard input; `prefix` runs first in the same shell
// (limits, traps).
inline HeadlessOutcome RunHeadlessOnDrive(const ScratchDirectory& dir, const std::string& drive,
                                          const std::string& parameters,
                                          const std::string& input = "",
                                          const std::string& prefix = "") {
  EXPECT_TRUE(ProgramBuilt(kConverterProgram));
  dir.Write("input.txt", input);
  const std::string command = prefix + "cd " + Quote(dir.Path()) +
                              " && TARNO_DRIVE_D=" + Quote(drive) + " " + Quote(kConverterProgram) +
                              " " + parameters + " <input.txt >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

// The same with drive D: mapped to dir/cd.
inline HeadlessOutcome RunHeadless(const ScratchDirectory& dir, const std::string& parameters,
                                   const std::string& input = "", const std::string& prefix = "") {
  return RunHeadlessOnDrive(dir, dir.Path() + "/cd", parameters, input, prefix);
}

// The names in the directory that start with a dot: the temporaries of outputs.
inline std::vector<std::string> LeftTemporaries(const ScratchDirectory& dir) {
  std::vector<std::string> names;
  std::istringstream listing(Shell("cd " + Quote(dir.Path()) + " && ls -A"));
  for (std::string name; std::getline(listing, name);)
    if (name.starts_with(".")) names.push_back(name);
  return names;
}

// A listing of `count` entries of name, size, date and description, numbered.
inline std::string NumberedEntries(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "F" + std::to_string(100000 + i) + ".ZIP 1,234 01-15-95 File number " +
            std::to_string(i) + "\r\n";
  return text;
}

// Report lines as one line each: the lines that go on, indented by two, joined to the
// line before them.
inline std::string Unwrapped(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

// The same run started in the background: its process id (the program itself, exec'd
// by the shell), or -1.
inline pid_t StartHeadless(const ScratchDirectory& dir, const std::string& parameters,
                           const std::string& input = "", const std::string& prefix = "") {
  EXPECT_TRUE(ProgramBuilt(kConverterProgram));
  dir.Write("input.txt", input);
  const std::string command =
      prefix + "cd " + Quote(dir.Path()) + " && TARNO_DRIVE_D=" + Quote(dir.Path() + "/cd") +
      " exec " + Quote(kConverterProgram) + " " + parameters + " <input.txt >out.txt 2>err.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits up to `seconds` for a process of StartHeadless to end: its exit code, or -1
// when it is still running then (it is then killed) or did not exit of itself.
inline int WaitForExit(pid_t pid, int seconds) {
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds, 10);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarno::test
