// SPDX-License-Identifier: MIT
#include "common/testing/recording_command_runner.h"

namespace tarno {

// Builds records of commands and logs one for each call to the runner, so that a test can compare
// the log with records made by the same factories. Each run method logs first and only then, if
// also running, hands the command to the real interpreter. The stream operator words a record for
// the message of a failed comparison.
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

AskedCommand AskedCommand::BuiltInInDirectory(std::string_view tail) {
  // Differs from a plain built-in record only in this flag, so the two never compare equal.
  AskedCommand asked = BuiltIn(tail);
  asked.inDirectory = true;
  return asked;
}

AskedCommand AskedCommand::Copy(std::string_view source, std::string_view destination,
                                bool into_open_file, bool within_drive) {
  AskedCommand asked;
  asked.way = Way::kBuiltInCopy;
  asked.source = source;
  asked.destination = destination;
  asked.intoOpenFile = into_open_file;
  asked.withinDrive = within_drive;
  return asked;
}

std::ostream& operator<<(std::ostream& out, const AskedCommand& asked) {
  switch (asked.way) {
    case AskedCommand::Way::kCommandProcessor:
      return out << "command processor \"" << asked.tail << '"';
    case AskedCommand::Way::kBuiltIn:
      return out << "built-in \"" << asked.tail << '"'
                 << (asked.inDirectory ? " from a directory held open" : "");
    case AskedCommand::Way::kBuiltInCopy:
      return out << "built-in COPY source \"" << asked.source << "\" destination \""
                 << asked.destination << '"' << (asked.intoOpenFile ? " into its open file" : "")
                 << (asked.withinDrive ? " within its drive" : "");
  }
  // Reached only if way holds none of the named values.
  return out;
}

CommandOutcome RecordingCommandRunner::RunCommandProcessor(std::string_view tail) {
  asked_.push_back(AskedCommand::Processor(tail));
  // When also running, the tail goes to the built-in interpreter, and the outcome set by the test
  // is ignored.
  return alsoRun_ ? RunBuiltInCommand(tail) : outcome_;
}

void RecordingCommandRunner::RunBuiltIn(std::string_view tail) {
  asked_.push_back(AskedCommand::BuiltIn(tail));
  if (alsoRun_) RunBuiltInCommand(tail);
}

void RecordingCommandRunner::RunBuiltInInDirectory(int directory_fd, std::string_view tail) {
  asked_.push_back(AskedCommand::BuiltInInDirectory(tail));
  // The descriptor serves the run but is not in the record, so a test cannot tell from the log
  // which directory was meant.
  if (alsoRun_) RunBuiltInCommand(tail, nullptr, directory_fd);
}

int RecordingCommandRunner::RunBuiltInCopy(const std::string& source,
                                           const std::string& destination, int destination_fd,
                                           const std::function<bool()>& cancelled,
                                           bool source_within_drive) {
  // Only whether a descriptor was given is kept; 0 counts as one, a negative number as none.
  asked_.push_back(
      AskedCommand::Copy(source, destination, destination_fd >= 0, source_within_drive));
  // The qualified name calls the base class's copy; without it this override would call itself
  // without end.
  return alsoRun_ ? CommandRunner::RunBuiltInCopy(source, destination, destination_fd, cancelled,
                                                  source_within_drive)
                  : 0;
}

}  // namespace tarno
