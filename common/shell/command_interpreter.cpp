// SPDX-License-Identifier: MIT
#include "common/shell/command_interpreter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "common/dos/dos_path.h"
#include "common/dos/file_copy_into.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_locks.h"
#include "common/dos/file_services.h"
#include "common/shell/builtin_commands.h"
#include "common/shell/command_line.h"
#include "common/shell/program_spawn.h"
#include "common/shell/terminal_handover.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// Whatever we have buffered goes out before a child writes to the same place.
void FlushOwnOutput() {
  std::cout.flush();
  std::fflush(stdout);
}

// Standard output for a command: -1 for our own, else a descriptor we close afterwards.
class Redirection {
 public:
  Redirection() = default;
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  ~Redirection() {
    if (fd_ >= 0) close(fd_);
  }

  // Opens the target; false when it cannot be opened (the command then does not run,
  // as COMMAND.COM stopped at a redirection it could not create).
  bool Open(const std::string& target, bool append) {
    if (IsNullDevice(target)) {
      fd_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
      toNull_ = true;
      return fd_ >= 0;
    }
    HostPath host = ResolveDosPath(target, PathUse::kCreate);
    if (host.error != 0) return false;
    // Through the file layer's sharing rules: a file that another program holds
    // stays whole, and nobody else writes into it while the command does.
    int fd = -1;
    if (append && OpenShared(host.path, OpenIntent::kUpdate, fd) == 0) {
      lseek(fd, 0, SEEK_END);
    } else if (OpenShared(host.path, OpenIntent::kCreate, fd) != 0) {
      return false;
    }
    fd_ = fd;
    return true;
  }

  int Fd() const { return fd_; }
  bool ToTerminalOrOwnOutput() const { return fd_ < 0; }
  bool ToNull() const { return toNull_; }

 private:
  int fd_ = -1;
  bool toNull_ = false;
};

// Brackets a child program (or our own output to the terminal) with the handover.
class Handover {
 public:
  Handover(TerminalHandover* handover, bool needed) : handover_(needed ? handover : nullptr) {
    if (handover_ != nullptr) {
      handover_->BeforeChild();
    } else if (handover != nullptr) {
      handover->BeforeCommand();
    }
    FlushOwnOutput();
  }
  ~Handover() {
    if (handover_ != nullptr) handover_->AfterChild();
  }
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

 private:
  TerminalHandover* handover_;
};

CommandOutcome RunHostProgram(const CommandLine& line, const Redirection& output,
                              TerminalHandover* handover, int directory_fd) {
  // A program that is not there starts nothing, as DOS left it; the caller hears why.
  ProgramLookup program = LookUpProgram(line.word, SearchPath());
  if (!program.why.empty()) return CommandOutcome::NotStarted(program.path, program.why);
  // Found from our own directory: started from another one, a relative path (a PATH
  // entry "." or empty, or a command written as TOOLS\ADDCMT) would name that
  // directory's file, which someone else may have put there.
  if (directory_fd >= 0) {
    program.path = AbsoluteHostPath(program.path);
    if (program.path.empty() || program.path[0] != '/')
      return CommandOutcome::NotStarted(program.path, "its path cannot be made absolute");
  }
  std::vector<std::string> argv;
  argv.reserve(line.arguments.size() + 1);
  argv.push_back(program.path);
  for (const std::string& argument : line.arguments) argv.push_back(HostArgument(argument));
  // Even with its output thrown away, a child may read the keyboard or write to
  // standard error: it gets the terminal.
  Handover around(handover, true);
  return SpawnAndWait(program.path, argv, output.Fd(), directory_fd, handover);
}

// The built-in commands work in this process: from another directory they run with
// it as the current one, and the server's own comes back after them.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(int directory_fd) {
    if (directory_fd < 0) return;
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (saved_ >= 0 && fchdir(directory_fd) != 0) {
      close(saved_);
      saved_ = -1;
    }
    changed_ = saved_ >= 0;
  }
  ~CurrentDirectory() {
    if (saved_ < 0) return;
    if (fchdir(saved_) != 0) {
      // Nothing better is left to do: the directory we came from has gone.
    }
    close(saved_);
  }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;
  // False when the directory could not be entered: the command does not run.
  bool Usable(int directory_fd) const { return directory_fd < 0 || changed_; }

 private:
  int saved_ = -1;
  bool changed_ = false;
};

bool IsBuiltIn(std::string_view word) {
  return EqualsIgnoringAsciiCase(word, "COPY") || EqualsIgnoringAsciiCase(word, "DIR");
}

// The interpreter that COMSPEC names (a host path, or a DOS path through the drive
// map), or nothing when it is unset or empty.
std::optional<ProgramLookup> ExternalInterpreter() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec == nullptr || *comspec == '\0') return std::nullopt;
  // COMSPEC names its program as a path: a bare name is one in the current directory,
  // not a word to look up on PATH.
  const std::string named(comspec);
  const bool bare = std::ranges::none_of(named, IsDosSeparator) && named.find(':') == named.npos;
  ProgramLookup lookup = LookUpProgram(bare ? "./" + named : named, "");
  if (!lookup.why.empty()) lookup.why = "COMSPEC=" + named + ": " + lookup.why;
  return lookup;
}

}  // namespace

CommandOutcome RunBuiltInCommand(std::string_view tail, TerminalHandover* handover,
                                 int directory_fd) {
  const CommandLine line = ParseCommandTail(tail);
  if (line.word.empty()) return {};
  Redirection output;
  if (!line.redirectTarget.empty() && !output.Open(line.redirectTarget, line.appendOutput)) {
    return CommandOutcome::NotStarted({}, "its output " + line.redirectTarget + " cannot be made");
  }
  if (IsBuiltIn(line.word)) {
    // Our own output into a file or NUL leaves the screen alone; onto the terminal it
    // needs the terminal in its normal mode, as a child's does.
    Handover around(handover, output.ToTerminalOrOwnOutput());
    const int out = output.ToTerminalOrOwnOutput() ? STDOUT_FILENO : output.Fd();
    const CurrentDirectory from(directory_fd);
    if (!from.Usable(directory_fd))
      return CommandOutcome::NotStarted({}, "its directory cannot be entered");
    CommandOutcome outcome;
    outcome.code = EqualsIgnoringAsciiCase(line.word, "COPY") ? BuiltInCopy(line.arguments, out)
                                                              : BuiltInDir(line.arguments, out);
    return outcome;
  }
  return RunHostProgram(line, output, handover, directory_fd);
}

CommandOutcome RunThroughCommandProcessor(std::string_view tail, TerminalHandover* handover) {
  const std::optional<ProgramLookup> interpreter = ExternalInterpreter();
  if (!interpreter) return RunBuiltInCommand(tail, handover);
  // A COMSPEC that names nothing starts nothing, as on DOS.
  if (!interpreter->why.empty())
    return CommandOutcome::NotStarted(interpreter->path, interpreter->why);
  const std::vector<std::string> argv = {interpreter->path, "/C",
                                         std::string(CommandAfterSwitch(tail))};
  Handover around(handover, true);
  return SpawnAndWait(interpreter->path, argv, -1, -1, handover);
}

CommandProgram FindCommandProgram(std::string_view tail, bool use_comspec) {
  if (const std::optional<ProgramLookup> interpreter =
          use_comspec ? ExternalInterpreter() : std::nullopt)
    return {interpreter->path, interpreter->why, false, true};
  const CommandLine line = ParseCommandTail(tail);
  if (line.word.empty()) return {{}, "no command", false, false};
  if (IsBuiltIn(line.word)) return {{}, {}, true, false};
  ProgramLookup program = LookUpProgram(line.word, SearchPath());
  return {std::move(program.path), std::move(program.why), false, false};
}

CommandOutcome SystemCommandRunner::RunCommandProcessor(std::string_view tail) {
  return RunThroughCommandProcessor(tail, handover_);
}

int CommandRunner::RunBuiltInCopy(const std::string& source, const std::string& destination,
                                  int destination_fd, const std::function<bool()>& cancelled,
                                  bool source_within_drive) {
  // What COPY does with its two operands, without reading a command line first.
  if (destination_fd >= 0)
    return CopyFileInto(source, destination_fd, cancelled, source_within_drive);
  if (source_within_drive) return dos_error::kAccessDenied;  // checked on an open file only
  return CopyFile(source, destination);
}

void SystemCommandRunner::RunBuiltIn(std::string_view tail) { RunBuiltInCommand(tail, handover_); }

void SystemCommandRunner::RunBuiltInInDirectory(int directory_fd, std::string_view tail) {
  RunBuiltInCommand(tail, handover_, directory_fd);
}

}  // namespace tarno
