// SPDX-License-Identifier: MIT
#pragma once
// The directories of the configuration on the host: resolved once per configuration
// read (not on every pass, where each look-up would search every parent directory
// again), watched for arriving files, and the request directory locked against a
// second server.

#include <optional>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace tarno {

// Exit code of a server refused because another one serves its request directory
// (the DOS "access denied").
constexpr int kRequestDirectoryInUse = 5;
// Thrown when the lock of the request directory cannot be had: RunServer ends the
// server (with its end block once it has begun) and exits with kRequestDirectoryInUse.
struct RequestDirectoryTaken {
  std::string note;  // for standard error: the directory and the holder's process id
};

// A configured directory ("C:\REQ\", "" for the current one) on the host, or nothing
// when it does not answer.
std::optional<std::string> HostDirectoryOf(std::string_view dos_dir);
// The request directory to search and open request files in: its resolved host path
// (in the code page 437 form the DOS layer takes), else the configured text.
std::string RequestDirectory(const Server& server);
// The command file's path and base name, resolved as far as its directory.
std::string CommandFileBasePath(const Server& server);

// Start-up, before any file is touched: the request directory that TARNOREQ.CFG names
// is locked (the host-wide lock of HostDirectoryLock). When another server holds it,
// RequestDirectoryTaken.
void LockRequestDirectory(Server& server);
// After each configuration read: resolves the paths, watches the request and command
// file directories, takes the lock of a request directory that changed (or throws
// RequestDirectoryTaken), and reports a request directory that does not exist
// (standard error, journal, status row).
void ResolveConfiguredPaths(Server& server);
// Each pass: a request directory that no longer answers, or that is no longer the
// directory whose lock is held (removed and made again), is resolved again and its
// lock taken (or RequestDirectoryTaken).
void KeepPathsAnswering(Server& server);

// A DOS path for a message: as given, with the host path it resolves to (as it is on
// disc) in parentheses where that differs; a host path named by the configuration,
// upper-cased as every line is, comes out as it is on disc.
std::string PathForMessage(std::string_view dos_path);
// "verb path" of a run-time error, its path as PathForMessage gives it.
std::string RunTimeErrorWithHostPath(std::string_view what);

}  // namespace tarno
