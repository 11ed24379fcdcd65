// SPDX-License-Identifier: MIT
#pragma once
// What became of one command: it ran to its end (an exit code, or a signal ended it),
// or it could not be started at all. DOS programs looked at none of it; a sysop's
// service wants to hear of a command that never runs.

#include <string>

namespace tarno {

struct CommandOutcome {
  enum class Ending {
    kExited,      // code: the exit code (a built-in command: 0 or its DOS error number)
    kSignalled,   // code: the signal that ended it
    kNotStarted,  // why: the reason
  };
  Ending ending = Ending::kExited;
  int code = 0;
  // The host program started, or meant (empty for a built-in command, and for a bare
  // command word not found on PATH).
  std::string program;
  std::string why;

  static CommandOutcome NotStarted(std::string program, std::string why) {
    return {Ending::kNotStarted, 0, std::move(program), std::move(why)};
  }
  bool Succeeded() const { return ending == Ending::kExited && code == 0; }
};

// How it ended, for a message: "exit code 3", "signal 9 (Killed)", "DOS error 2 (file
// not found)" for a built-in command, the reason for one not started.
std::string DescribeEnding(const CommandOutcome& outcome);

}  // namespace tarno
