// SPDX-License-Identifier: MIT
#pragma once
// A command runner for tests: records every tail, and optionally runs it with the
// built-in interpreter too.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shell/command_interpreter.h"

namespace tarno {

// For tests: records every tail, and optionally runs it with the built-in interpreter too.
class RecordingCommandRunner : public CommandRunner {
 public:
  explicit RecordingCommandRunner(bool also_run = false) : alsoRun_(also_run) {}
  void RunCommandProcessor(std::string_view tail) override;
  void RunBuiltIn(std::string_view tail) override;
  // Recorded as the tail "/C COPY <source> <destination> > NUL"; copies only when
  // also running, else gives 0.
  int RunBuiltInCopy(const std::string& source, const std::string& destination, int destination_fd,
                     const std::function<bool()>& cancelled) override;
  // Every tail in order, and for each whether it went to RunBuiltIn.
  const std::vector<std::string>& Tails() const { return tails_; }
  const std::vector<bool>& BuiltIn() const { return builtIn_; }
  void Clear() {
    tails_.clear();
    builtIn_.clear();
  }

 private:
  bool alsoRun_;
  std::vector<std::string> tails_;
  std::vector<bool> builtIn_;
};

}  // namespace tarno
