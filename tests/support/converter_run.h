// SPDX-License-Identifier: MIT
#pragma once
// tarnodir as a process for the tests that run the real program: where it is built,
// and a headless run with piped input, as a nightly job runs it.

#include <stdlib.h>
#include <sys/wait.h>

#include <string>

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

}  // namespace tarno::test
