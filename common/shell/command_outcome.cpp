// SPDX-License-Identifier: MIT
#include "common/shell/command_outcome.h"

#include <cstring>

#include "common/system/dos_error.h"

namespace tarno {

std::string DescribeEnding(const CommandOutcome& outcome) {
  switch (outcome.ending) {
    case CommandOutcome::Ending::kExited:
      // SpawnAndWait fills in program for a host program that ran, so an empty one marks a
      // built-in command: code 2 from COPY is a DOS error, from a host program an exit code.
      if (outcome.program.empty() && outcome.code != 0)
        return "DOS error " + std::to_string(outcome.code) + " (" +
               dos_error::Describe(outcome.code) + ")";
      return "exit code " + std::to_string(outcome.code);
    case CommandOutcome::Ending::kSignalled:
      return "signal " + std::to_string(outcome.code) + " (" + strsignal(outcome.code) + ")";
    case CommandOutcome::Ending::kNotStarted: break;
  }
  // Reached after kNotStarted, whose code stays 0 and says nothing.
  return outcome.why;
}

}  // namespace tarno
