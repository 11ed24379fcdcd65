// SPDX-License-Identifier: MIT
#pragma once
// Host programs for the built-in interpreter: finding them (drive map or PATH, letter
// case ignored as DOS ignored it), handing DOS paths over as host paths, and starting
// them directly with posix_spawn, never through a shell.

#include <string>
#include <string_view>
#include <vector>

#include "common/shell/command_outcome.h"
#include "common/shell/terminal_handover.h"

namespace tarno {

// The host program a command word names: its path, and why it cannot be started (empty
// when it can). A word holding a separator or a drive ("C:\UTIL\PKZIP", "./tool",
// "C:TOOL") is a DOS path through the drive map, whose host path is given even when
// nothing is there; a bare word is looked up on `path_list` (PATH).
struct ProgramLookup {
  std::string path;
  std::string why;
};
ProgramLookup LookUpProgram(std::string_view word, std::string_view path_list);

// A bare name on a colon-separated directory list: in each directory an exact match
// wins, else the first entry in byte order that equals it ignoring ASCII case; only
// executable regular files count. An empty list entry is the current directory.
std::string FindOnPath(std::string_view name, std::string_view path_list);

// The PATH the lookup uses: the environment's, or the system default when unset.
std::string SearchPath();

// An argument as the child sees it: a DOS path on a mapped drive ("X:" or "X:\...")
// becomes the host path (the existing entry when there is one, found ignoring case);
// anything else passes unchanged.
std::string HostArgument(std::string_view argument);

// The absolute entries of a colon-separated directory list, in their order: "", "."
// and other relative entries name the current directory or one below it.
std::string AbsolutePathEntries(std::string_view path_list);

// Starts `program` with the given argv (argv[0] included) and waits for it to end.
// Standard output goes to `stdout_fd` when it is 0 or more, else is inherited; other
// descriptors above 2 are not passed on. With directory_fd (not -1) the program starts
// in that directory, and PATH without its relative entries. While it runs, `handover`
// (may be null) hears several times a second that the program still waits for it. Gives
// its exit code or signal, or why it could not be started.
CommandOutcome SpawnAndWait(const std::string& program, const std::vector<std::string>& argv,
                            int stdout_fd = -1, int directory_fd = -1,
                            TerminalHandover* handover = nullptr);

}  // namespace tarno
