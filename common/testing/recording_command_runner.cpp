// SPDX-License-Identifier: MIT
#include "common/testing/recording_command_runner.h"

namespace tarno {

AskedCommand AskedCommand::Processor(std::string_view tail) {
  AskedCommand asked;
  asked.way = Way::kCommandProcessor;
  asked.tail = tail;
  return asked;
}

AskedCommand AskedCommand::BuiltIn(std::string_view tail) {
  AskedCommand asked;
  asked.way = Way::kBuiltIn;
  asked.tail = tail;
  return asked;
}

AskedCommand AskedCommand::Copy(std::string_view source, std::string_view destination,
                                bool into_open_file) {
  AskedCommand asked;
  asked.way = Way::kBuiltInCopy;
  asked.source = source;
  asked.destination = destination;
  asked.intoOpenFile = into_open_file;
  return asked;
}

std::ostream& operator<<(std::ostream& out, const AskedCommand& asked) {
  switch (asked.way) {
    case AskedCommand::Way::kCommandProcessor:
      return out << "command processor \"" << asked.tail << '"';
    case AskedCommand::Way::kBuiltIn: return out << "built-in \"" << asked.tail << '"';
    case AskedCommand::Way::kBuiltInCopy:
      return out << "built-in COPY source \"" << asked.source << "\" destination \""
                 << asked.destination << '"' << (asked.intoOpenFile ? " into its open file" : "");
  }
  return out;
}

CommandOutcome RecordingCommandRunner::RunCommandProcessor(std::string_view tail) {
  asked_.push_back(AskedCommand::Processor(tail));
  return alsoRun_ ? RunBuiltInCommand(tail) : outcome_;
}

void RecordingCommandRunner::RunBuiltIn(std::string_view tail) {
  asked_.push_back(AskedCommand::BuiltIn(tail));
  if (alsoRun_) RunBuiltInCommand(tail);
}

int RecordingCommandRunner::RunBuiltInCopy(const std::string& source,
                                           const std::string& destination, int destination_fd,
                                           const std::function<bool()>& cancelled) {
  asked_.push_back(AskedCommand::Copy(source, destination, destination_fd >= 0));
  return alsoRun_ ? CommandRunner::RunBuiltInCopy(source, destination, destination_fd, cancelled)
                  : 0;
}

}  // namespace tarno
