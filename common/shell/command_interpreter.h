// SPDX-License-Identifier: MIT
#pragma once
// The command interpreter that stands in for COMMAND.COM. A command tail starts with
// "/C ". With COMSPEC set and not empty, that program is started with "/C" and the
// rest of the tail as one argument. Otherwise the built-in interpreter runs it:
// COPY and DIR built in, "> NUL" / "> file" redirection, any other command word a
// host program started directly (posix_spawn), never through a shell. DOS programs
// ignored the exit status and failures to start; the interpreter reports both
// (CommandOutcome) for those who want to hear of them.

#include <functional>
#include <string>
#include <string_view>

#include "common/shell/command_outcome.h"
#include "common/shell/terminal_handover.h"

namespace tarno {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // RunCommandProcessor: runs the tail ("/C ...") through COMSPEC when it is set,
  // else through the built-in interpreter, and waits for it to end; tells how it ended.
  virtual CommandOutcome RunCommandProcessor(std::string_view tail) = 0;
  // The same, always through the built-in interpreter: for tails that carry text from
  // outside (request files), which must never reach a shell.
  virtual void RunBuiltIn(std::string_view tail) = 0;
  // RunBuiltIn from the directory open in directory_fd: a program it starts has that
  // directory as its working directory, so an argument "./NAME" is that directory's
  // entry whatever its path names by then. The program itself is found as RunBuiltIn
  // finds it.
  virtual void RunBuiltInInDirectory(int directory_fd, std::string_view tail) = 0;
  // The built-in COPY with exactly these two operands, whatever characters they hold
  // (no blank splits them, no switch or redirection is read from them), its messages
  // thrown away: for copies that text from outside names. With destination_fd (not -1)
  // the bytes go into that open file, which `destination` names only for the record,
  // and `cancelled` (may be empty) can call the copy off between its pieces (then
  // kCopyCancelled). With `source_within_drive` the source must be a path on a
  // drive whose file, as opened, lies within the drive (5 otherwise: a link led
  // out of it). 0 or the DOS error number.
  virtual int RunBuiltInCopy(const std::string& source, const std::string& destination,
                             int destination_fd, const std::function<bool()>& cancelled,
                             bool source_within_drive);
};

class SystemCommandRunner : public CommandRunner {
 public:
  explicit SystemCommandRunner(TerminalHandover* handover = nullptr) : handover_(handover) {}
  CommandOutcome RunCommandProcessor(std::string_view tail) override;
  void RunBuiltIn(std::string_view tail) override;
  void RunBuiltInInDirectory(int directory_fd, std::string_view tail) override;

 private:
  TerminalHandover* handover_;
};

// The built-in interpreter alone (no COMSPEC look-up); used by SystemCommandRunner.
// `handover` (may be null) is told before and after a child program runs. With
// directory_fd (not -1) the command runs from that directory (RunBuiltInInDirectory).
CommandOutcome RunBuiltInCommand(std::string_view tail, TerminalHandover* handover = nullptr,
                                 int directory_fd = -1);
// The tail through COMSPEC when it is set and not empty, else the built-in interpreter.
CommandOutcome RunThroughCommandProcessor(std::string_view tail,
                                          TerminalHandover* handover = nullptr);

// The program that RunThroughCommandProcessor (RunBuiltInCommand, without
// `use_comspec`) would start for the tail, asked without starting anything: the
// interpreter COMSPEC names, a built-in command, or the host program of the command
// word; `why` says why it cannot be started.
struct CommandProgram {
  std::string path;
  std::string why;
  bool builtIn = false;
  bool comspec = false;  // the path is COMSPEC's interpreter
};
CommandProgram FindCommandProgram(std::string_view tail, bool use_comspec = true);

}  // namespace tarno
