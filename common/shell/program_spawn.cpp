// SPDX-License-Identifier: MIT
#include "common/shell/program_spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"

extern char** environ;

namespace tarno {
namespace {

// Why the file at path cannot be started, or empty when it can.
std::string WhyNotExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (!S_ISREG(info.st_mode)) return "not a file";
  if (access(path.c_str(), X_OK) != 0) return "not executable";
  return {};
}

// The entry of one directory that a bare name finds, or empty: the best match that
// is an executable file, in the order of the file layer's look-up.
std::string FindInDirectory(std::string_view directory, std::string_view name) {
  std::vector<std::string> matches;
  const std::string dir(directory);
  if (ActiveDosDrives().Host()->MatchEntries(dir, name, matches) != dos_error::kNone) return {};
  for (const std::string& match : matches) {
    std::string path = JoinHostPath(dir.empty() ? std::string(".") : dir, match);
    if (WhyNotExecutable(path).empty()) return path;
  }
  return {};
}

bool HoldsDrive(std::string_view word) {
  return word.size() >= 2 && word[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(word[0])) != 0;
}

}  // namespace

std::string FindOnPath(std::string_view name, std::string_view path_list) {
  if (name.empty()) return {};
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = path_list.find(':', start);
    const std::string_view directory =
        path_list.substr(start, colon == std::string_view::npos ? colon : colon - start);
    std::string found = FindInDirectory(directory, name);
    if (!found.empty()) return found;
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

std::string SearchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  const std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

ProgramLookup LookUpProgram(std::string_view word, std::string_view path_list) {
  if (word.empty()) return {{}, "no command"};
  const bool is_path = std::ranges::any_of(word, IsDosSeparator) || HoldsDrive(word);
  if (!is_path) {
    std::string found = FindOnPath(word, path_list);
    if (found.empty()) return {{}, "not found on PATH (" + std::string(path_list) + ")"};
    return {std::move(found), {}};
  }
  if (HoldsDrive(word) && DriveRoot(word[0]).empty()) {
    return {{},
            std::string("drive ") + word[0] + ": is not mapped (set TARNO_DRIVE_" +
                static_cast<char>(word[0] & ~0x20) + ")"};
  }
  const HostPath host = ResolveDosPath(word, PathUse::kExisting);
  if (host.error != dos_error::kNone) {
    // The path as it would be, for the message: the directories that are there as
    // they are spelt on disc.
    const HostPath meant = ResolveDosPath(word, PathUse::kCreate);
    return {meant.error == dos_error::kNone ? meant.path : std::string(),
            dos_error::Describe(host.error)};
  }
  std::string why = WhyNotExecutable(host.path);
  return {host.path, std::move(why)};
}

std::string HostArgument(std::string_view argument) {
  if (!HoldsDrive(argument)) return std::string(argument);
  if (argument.size() > 2 && !IsDosSeparator(argument[2])) {
    return std::string(argument);  // "X:NAME" or "a:b" text: not a path from a drive root
  }
  const std::string root = DriveRoot(argument[0]);
  if (root.empty()) return std::string(argument);
  HostPath host = ResolveDosPath(argument, PathUse::kExisting);
  if (host.error != dos_error::kNone) host = ResolveDosPath(argument, PathUse::kCreate);
  if (host.error == dos_error::kNone) return host.path;
  // The directories do not exist (yet): hand over the plain translation.
  std::string path = root;
  for (char c : argument.substr(2)) path.push_back(IsDosSeparator(c) ? '/' : c);
  return path;
}

std::string AbsolutePathEntries(std::string_view path_list) {
  std::string kept;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path_list.find(':', start);
    const std::string_view entry =
        path_list.substr(start, colon == std::string_view::npos ? colon : colon - start);
    if (entry.starts_with('/')) {
      if (!kept.empty()) kept += ':';
      kept += entry;
    }
    if (colon == std::string_view::npos) return kept;
    start = colon + 1;
  }
}

namespace {

// The environment of a child started in another directory: PATH without its relative
// entries, so a program that it calls by a bare name is never one of that directory.
// Nothing when the environment can be passed on as it is.
std::optional<std::vector<std::string>> EnvironmentForDirectory() {
  std::vector<std::string> variables;
  bool changed = false;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    if (entry.starts_with("PATH=")) {
      const std::string kept = AbsolutePathEntries(entry.substr(5));
      changed = changed || "PATH=" + kept != entry;
      // An empty PATH would be one entry, the current directory: none at all gives the
      // system's default instead.
      if (!kept.empty()) variables.push_back("PATH=" + kept);
    } else {
      variables.emplace_back(entry);
    }
  }
  if (!changed) return std::nullopt;
  return variables;
}

}  // namespace

namespace {

// Waits for the child to end, telling `handover` at its start and four times a second
// that it still runs: through a descriptor of the process where the kernel gives one,
// else by looking every 50 ms.
int WaitForChild(pid_t pid, TerminalHandover* handover) {
  int status = 0;
  if (handover == nullptr) {
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    return status;
  }
  constexpr int kTickMilliseconds = 250;
  constexpr int kLookMilliseconds = 50;
  handover->WhileChildRuns();
  const int process_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (int waited = 0;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended == -1 && errno != EINTR)) break;
    if (process_fd >= 0) {
      pollfd ready = {process_fd, POLLIN, 0};
      if (poll(&ready, 1, kTickMilliseconds) == 0) handover->WhileChildRuns();
      continue;
    }
    poll(nullptr, 0, kLookMilliseconds);
    waited += kLookMilliseconds;
    if (waited >= kTickMilliseconds) {
      waited = 0;
      handover->WhileChildRuns();
    }
  }
  if (process_fd >= 0) close(process_fd);
  return status;
}

}  // namespace

CommandOutcome SpawnAndWait(const std::string& program, const std::vector<std::string>& argv,
                            int stdout_fd, int directory_fd, TerminalHandover* handover) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  // The working directory by its descriptor, before the descriptors above 2 are closed.
  if (directory_fd >= 0 && posix_spawn_file_actions_addfchdir_np(&actions, directory_fd) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return CommandOutcome::NotStarted(program, "its directory cannot be entered");
  }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Open files of ours (the activity log and its lock, request files) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  // The child starts with default signal handling and nothing blocked, whatever the
  // console has set up for itself.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // Started in another directory (the node's, for the comment command), a PATH entry
  // ".", "" or "bin" would be that directory's: such entries are left out.
  std::optional<std::vector<std::string>> variables;
  if (directory_fd >= 0) variables = EnvironmentForDirectory();
  std::vector<char*> envp;
  if (variables)
    for (std::string& variable : *variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(),
                                 variables ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return CommandOutcome::NotStarted(program, std::strerror(failed));

  const int status = WaitForChild(pid, handover);
  CommandOutcome outcome;
  outcome.program = program;
  if (WIFSIGNALED(status)) {
    outcome.ending = CommandOutcome::Ending::kSignalled;
    outcome.code = WTERMSIG(status);
  } else {
    outcome.code = WEXITSTATUS(status);
  }
  return outcome;
}

}  // namespace tarno
