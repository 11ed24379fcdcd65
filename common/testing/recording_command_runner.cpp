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

}  // namespace tarno
