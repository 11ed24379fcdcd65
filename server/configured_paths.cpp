// SPDX-License-Identifier: MIT
#include "server/configured_paths.h"

#include <optional>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/dos/host_names.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "server/config_line.h"
#include "server/host_checks.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"

namespace tarno {

namespace {

// The DOS layer takes paths in their code page 437 form; a host name given back in
// that form is found again at once, by its exact spelling.
std::string DosFormOf(const std::string& host_dir) {
  std::string form = HostNameToCp437(host_dir);
  if (!form.empty() && form.back() != '/') form += '/';
  return form;
}

// REQS as ReadConfiguration takes it, read ahead of it: the last REQS line before the
// end or a QUIT line. Nothing when the file cannot be read now (the read proper
// reports that).
std::optional<std::string> ConfiguredRequestDir() {
  // A device or FIFO would never end; the read proper refuses it with its message.
  int kind_error = 0;
  if (FileKindOf(kConfigurationFileName, kind_error) != FileKind::kRegular) return std::nullopt;
  TextFile file;
  if (file.OpenRead(kConfigurationFileName) != dos_error::kNone) return std::nullopt;
  std::optional<std::string> dir = std::string();  // no REQS: the current directory
  std::string line;
  try {
    while (file.ReadLine(line)) {
      const ConfigLine prepared = PrepareConfigLine(line);
      if (prepared.text == "QUIT") break;
      if (prepared.keyword == "REQS") dir = ConfigDirectory(prepared.value);
    }
  } catch (...) {
    dir.reset();  // an unreadable configuration is the read proper's to report
  }
  file.Close();
  return dir;
}

void ReportRequestDirMissing(Server& server) {
  const std::string dir = server.config.RequestDir.Str();
  ReportWarning(server,
                "request directory " + PathForMessage(dir) + " does not exist; waiting for it");
  ShowRequestDirMissing(server, dir);
}

// The lock of the request directory on the host, or the end of the server: another
// server holds it, or it cannot be had (then two servers could share the directory).
// At start-up nothing has been changed yet.
void TakeRequestLock(Server& server, std::string_view dos_dir, const std::string& host,
                     bool starting) {
  HostDirectoryLock& lock = server.paths.requestDirLock;
  const HostDirectoryLock::Result result = lock.Acquire(host);
  if (result == HostDirectoryLock::Result::kLocked) return;
  std::string note;
  if (result == HostDirectoryLock::Result::kHeldElsewhere) {
    note = "another tarnoreq";
    if (lock.HolderPid() != 0) note += " (process " + std::to_string(lock.HolderPid()) + ")";
    note += " serves the request directory " + PathForMessage(dos_dir);
  } else {
    note = "the lock of the request directory " + PathForMessage(dos_dir) +
           " cannot be taken: " + lock.Problem() + " (" + LockDirectoryNote() + ")";
  }
  note += starting ? "; not started (nothing was changed)" : "; this server ends";
  throw RequestDirectoryTaken{std::move(note)};
}

void WatchDirectories(Server& server) {
  if (server.watch == nullptr) return;
  std::vector<std::string> dirs;
  // Only requests and the command file wake the server: junk that a node keeps renaming
  // beside them does not.
  std::vector<std::string> names = {std::string(kRequestPattern)};
  if (!server.paths.RequestDirMissing) dirs.push_back(server.paths.RequestDir);
  if (server.config.CommandFileOn) {
    const std::string base = server.paths.CommandFileBase;
    const DosPathParts parts = SplitAtLastSeparator(base);
    std::string dir(parts.directory.empty() ? std::string_view(".") : parts.directory);
    if (dirs.empty() || dirs.front() != dir) dirs.push_back(dir);
    names.push_back(std::string(parts.name) + ".SVY");
  }
  server.watch->Watch(dirs, names);  // a watch that fails leaves the timed polls alone
}

}  // namespace

std::optional<std::string> HostDirectoryOf(std::string_view dos_dir) {
  if (dos_dir.empty()) return std::string(".");
  const HostPath host = ResolveDosPath(dos_dir, PathUse::kExisting);
  if (host.error != dos_error::kNone) return std::nullopt;
  std::uint8_t attributes = 0;
  if (GetFileAttributes(host.path, attributes) != dos_error::kNone ||
      (attributes & dos_attribute::kDirectory) == 0)
    return std::nullopt;
  return host.path;
}

std::string RequestDirectory(const Server& server) {
  if (server.paths.RequestDir.empty() || server.paths.RequestDirMissing)
    return server.config.RequestDir.Str();
  return server.paths.RequestDir;
}

std::string CommandFileBasePath(const Server& server) {
  return server.paths.CommandFileBase.empty() ? server.config.CommandFileBase.Str()
                                              : server.paths.CommandFileBase;
}

void LockRequestDirectory(Server& server) {
  // A lock directory where others may make or remove names keeps no second server out:
  // refused at once, whether or not the request directory is there yet.
  if (const std::string problem = LockDirectoryCheck(); !problem.empty())
    throw RequestDirectoryTaken{problem + "; not started (nothing was changed)"};
  const std::optional<std::string> dos_dir = ConfiguredRequestDir();
  if (!dos_dir) return;
  const std::optional<std::string> host = HostDirectoryOf(*dos_dir);
  if (!host) return;  // reported after the configuration is read, locked once it is there
  TakeRequestLock(server, *dos_dir, *host, true);
}

void ResolveConfiguredPaths(Server& server) {
  ConfiguredPaths& paths = server.paths;
  const bool was_missing = paths.RequestDirMissing;
  const std::optional<std::string> host = HostDirectoryOf(server.config.RequestDir.View());
  paths.RequestDirMissing = !host;
  paths.RequestDir = host ? DosFormOf(*host) : std::string();
  paths.RequestDirOnHost = host.value_or(std::string());
  // A READ that moves the server onto a directory another one serves ends it.
  if (host) TakeRequestLock(server, server.config.RequestDir.View(), *host, false);

  paths.CommandFileBase.clear();
  if (server.config.CommandFileOn) {
    const DosPathParts parts = SplitAtLastSeparator(server.config.CommandFileBase.View());
    if (const auto dir = HostDirectoryOf(parts.directory))
      paths.CommandFileBase = DosFormOf(*dir) + std::string(parts.name);
  }
  WatchDirectories(server);
  if (paths.RequestDirMissing) {
    ReportRequestDirMissing(server);
  } else if (was_missing) {
    server.IdleStatusNoted = false;  // the idle status is noted again once it is back
  }
}

void KeepPathsAnswering(Server& server) {
  ConfiguredPaths& paths = server.paths;
  if (paths.RequestDirMissing) {
    // A share that was not there may have come: look again, quietly.
    if (HostDirectoryOf(server.config.RequestDir.View())) {
      paths.RequestDirMissing = false;
      ResolveConfiguredPaths(server);
    }
    return;
  }
  // Still the directory whose lock is held: the usual case, one stat.
  if (paths.requestDirLock.HeldFor(paths.RequestDirOnHost)) return;
  const std::optional<std::string> host = HostDirectoryOf(server.config.RequestDir.View());
  if (host) {
    // Removed and made again, or another one in its place: its own lock, or the end.
    TakeRequestLock(server, server.config.RequestDir.View(), *host, false);
    paths.RequestDir = DosFormOf(*host);
    paths.RequestDirOnHost = *host;
    WatchDirectories(server);
  } else {
    paths.RequestDirMissing = true;
    paths.RequestDir.clear();
    paths.RequestDirOnHost.clear();
  }
}

std::string PathForMessage(std::string_view dos_path) {
  // A directory ("C:\REQ\") is named by its last component: one that is missing then
  // still shows the host directories above it as they are on disc.
  std::string_view named = dos_path;
  if (named.size() > 1 && IsDosSeparator(named.back()) && named[named.size() - 2] != ':')
    named.remove_suffix(1);
  const HostPath host = ResolveDosPath(named, PathUse::kCreate);
  std::string text(dos_path);
  if (host.error != dos_error::kNone) {
    if (dos_path.size() >= 2 && dos_path[1] == ':' && DriveRoot(dos_path[0]).empty()) {
      text += " (drive ";
      text += dos_path[0];
      text += ": is not mapped: set TARNO_DRIVE_";
      text += static_cast<char>(dos_path[0] & ~0x20);
      text += ')';
    }
    return text;
  }
  const bool host_named = !dos_path.empty() && IsDosSeparator(dos_path.front());
  if (host_named) return host.path;
  if (host.path != text) text += " (" + host.path + ")";
  return text;
}

std::string RunTimeErrorWithHostPath(std::string_view what) {
  const std::size_t blank = what.find(' ');
  if (blank == std::string_view::npos) return std::string(what);
  return std::string(what.substr(0, blank + 1)) + PathForMessage(what.substr(blank + 1));
}

}  // namespace tarno
