// SPDX-License-Identifier: MIT
#pragma once
// A command runner for tests: records what it was asked, call by call, and optionally
// carries it out with the built-in interpreter too.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/shell/command_interpreter.h"

namespace tarno {

// One call to a command runner, as it was asked: a tail for the command processor or
// for the built-in interpreter, or the built-in COPY with its two operands.
struct AskedCommand {
  enum class Way { kCommandProcessor, kBuiltIn, kBuiltInCopy };
  Way way = Way::kCommandProcessor;
  std::string tail;          // kCommandProcessor, kBuiltIn
  bool inDirectory = false;  // kBuiltIn: from a directory held open (RunBuiltInInDirectory)
  // kBuiltInCopy: the operands, and whether the bytes were to go into a descriptor
  // handed over with them (the destination then names that file only for the record).
  // And whether the source had to lie within its drive.
  std::string source;
  std::string destination;
  bool intoOpenFile = false;
  bool withinDrive = false;

  static AskedCommand Processor(std::string_view tail);
  static AskedCommand BuiltIn(std::string_view tail);
  static AskedCommand BuiltInInDirectory(std::string_view tail);
  static AskedCommand Copy(std::string_view source, std::string_view destination,
                           bool into_open_file = true, bool within_drive = true);
  bool operator==(const AskedCommand&) const = default;
};
// For the messages of failed expectations.
std::ostream& operator<<(std::ostream& out, const AskedCommand& asked);

class RecordingCommandRunner : public CommandRunner {
 public:
  explicit RecordingCommandRunner(bool also_run = false) : alsoRun_(also_run) {}
  // Gives the outcome set with SetProcessorOutcome (success unless set), or, when also
  // running, the built-in interpreter's.
  CommandOutcome RunCommandProcessor(std::string_view tail) override;
  void RunBuiltIn(std::string_view tail) override;
  void RunBuiltInInDirectory(int directory_fd, std::string_view tail) override;
  // Copies only when also running, else gives 0.
  int RunBuiltInCopy(const std::string& source, const std::string& destination, int destination_fd,
                     const std::function<bool()>& cancelled, bool source_within_drive) override;
  // Every call, in order.
  const std::vector<AskedCommand>& Asked() const { return asked_; }
  void Clear() { asked_.clear(); }
  void SetProcessorOutcome(CommandOutcome outcome) { outcome_ = std::move(outcome); }

 private:
  bool alsoRun_;
  CommandOutcome outcome_;
  std::vector<AskedCommand> asked_;
};

}  // namespace tarno
