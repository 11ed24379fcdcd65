// SPDX-License-Identifier: MIT
#pragma once
// The directories of the configuration on the host: resolved once per configuration
// read (not on every pass, where each look-up would search every parent directory
// again), watched for arriving files, and the request directory locked against a
// second server.

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// Exit code of a server refused because another one serves its request directory
// (the DOS "access denied").
constexpr int kRequestDirectoryInUse = 5;

// The request directory to search and open request files in: its resolved host path
// (in the code page 437 form the DOS layer takes), else the configured text.
std::string RequestDirectory(const Server& server);
// The command file's path and base name, resolved as far as its directory.
std::string CommandFileBasePath(const Server& server);

// Start-up, before any file is touched: the request directory that TARNOREQ.CFG names
// is locked. When another server holds it, the program halts (ProgramHalt) with
// kRequestDirectoryInUse and a message naming the directory.
void LockRequestDirectory(Server& server);
// After each configuration read: resolves the paths, watches the request and command
// file directories, takes the lock of a request directory that changed, and reports
// a request directory that does not exist (standard error, journal, status row).
void ResolveConfiguredPaths(Server& server);
// Each pass: a resolved request directory that no longer answers is resolved again.
void KeepPathsAnswering(Server& server);

// A DOS path for a message: as given, with the host path it resolves to (as it is on
// disc) in parentheses where that differs; a host path named by the configuration,
// upper-cased as every line is, comes out as it is on disc.
std::string PathForMessage(std::string_view dos_path);
// "verb path" of a run-time error, its path as PathForMessage gives it.
std::string RunTimeErrorWithHostPath(std::string_view what);

}  // namespace tarno
