// SPDX-License-Identifier: MIT
#include "common/testing/recording_command_runner.h"

namespace tarno {

void RecordingCommandRunner::RunCommandProcessor(std::string_view tail) {
  tails_.emplace_back(tail);
  builtIn_.push_back(false);
  if (alsoRun_) RunBuiltInCommand(tail);
}

void RecordingCommandRunner::RunBuiltIn(std::string_view tail) {
  tails_.emplace_back(tail);
  builtIn_.push_back(true);
  if (alsoRun_) RunBuiltInCommand(tail);
}

int RecordingCommandRunner::RunBuiltInCopy(const std::string& source,
                                           const std::string& destination, int destination_fd,
                                           const std::function<bool()>& cancelled) {
  tails_.push_back("/C COPY " + source + " " + destination + " > NUL");
  builtIn_.push_back(true);
  return alsoRun_ ? CommandRunner::RunBuiltInCopy(source, destination, destination_fd, cancelled)
                  : 0;
}

}  // namespace tarno
