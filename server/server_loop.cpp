// SPDX-License-Identifier: MIT
#include "server/server_loop.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/console/colours.h"
#include "common/console/keyboard.h"
#include "common/dos/create_new_file.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/dos/held_directory.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configuration_report.h"
#include "server/configured_paths.h"
#include "server/desqview.h"
#include "server/events.h"
#include "server/host_checks.h"
#include "server/passed_over.h"
#include "server/request_handling.h"
#include "server/server_config.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"
#include "server/temporary_note.h"
#include "server/written_files.h"

namespace tarno {

namespace {

// Without HOST ON a request reaches only the mapped drives: with none mapped, no
// request can be served, which the sysop hears at the start.
void WarnWithoutDrives(Server& server) {
  if (server.config.HostOn) return;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (!DriveRoot(letter).empty()) return;
  ReportWarning(server,
                "no drive is mapped (TARNO_DRIVE_<L>): no request can be served; map the "
                "CD-ROM's drive and the nodes' drives (HOST ON in TARNOREQ.CFG lets requests "
                "name host paths)");
}

// What a service manager shows once the server serves.
std::string ServiceStatus(const Server& server) {
  const std::string dir = Cp437ToUtf8(server.config.RequestDir.View());
  if (server.paths.RequestDirMissing)
    return "waiting for the request directory " + dir + " to be made";
  return "waiting for requests" + (dir.empty() ? std::string() : " in " + dir);
}

}  // namespace

void StartServer(Server& server) {
  Console& console = server.console;
  DvDetect(server);
  // The normal screen is kept and the server draws on a screen of its own.
  server.loop.SavedTextMode = static_cast<std::uint16_t>(console.VideoMode());
  console.SaveTextMode();
  console.TextBackground(kBlack);
  console.TextColor(kLightGreen);
  console.ClrScr();
  server.displayKind = ProbeDisplayKind(console);
  HideCursor(console);

  DvDetect(server);
  std::string line;
  if (server.desqview.DesqviewPresent) {
    line = "DESQview detected!  " + DesqviewVersionText(server.desqview.DesqviewVersion);
  } else {
    line = "DESQview not detected!";
  }
  console.WriteLine(line);
  console.Note(line);
  console.Pause(1000);
  if (server.desqview.DesqviewPresent) console.SetBiosOutput(true);

  RefreshClock(server);
  UpdateNowSeconds(server);
  // Before the log gets its start line and stale requests are deleted: a second
  // server on the same request directory would delete the first one's requests.
  LockRequestDirectory(server);
  ReadStartUpConfiguration(server);
  ArmEventsAtStartUp(server);
  DrawServerScreen(server);
  ResolveConfiguredPaths(server);
  ReportNotice(server, StartUpLine(server));
  WarnWithoutDrives(server);
  // Without a note no copy starts: a kill would leave it behind for good.
  if (const std::string problem = StateDirectoryCheck(); !problem.empty())
    ReportWarning(server, problem + "; no copy starts until it is mended");
  for (const std::string& warning :
       {RequestDirectoryWarning(server.paths.RequestDirOnHost), HardLinksWarning()})
    if (!warning.empty()) ReportWarning(server, warning);

  // Requests written before the server started are never served, and the copy that a
  // killed server left unfinished is removed.
  RemoveNotedTemporary(server);
  DeleteStaleFiles(server, kUnfinishedRequestPattern);
  DropStaleRequests(server);
  // The log is still open from its LOGS line; the date block closes it.
  if (server.log.LoggingOn) LogDateBlock(server);

  server.loop.EscPressed = false;
  server.loop.KillRequested = false;
}

void ReadStartUpConfiguration(Server& server) {
  // Each LOGS line opens its log and writes the start line; a later one moves the log.
  for (const std::string& log : ReadConfiguration(server).logs) OpenLogFile(server, log);
}

int RunServer(Server& server) {
  try {
    StartServer(server);
    server.service->Ready(ServiceStatus(server));
    // The test follows the pass: a pass always runs to its end. A stop signal that
    // arrives during a pass ends the server after it, as ESC would.
    do {
      ServicePass(server);
    } while (!server.loop.EscPressed && !server.loop.KillRequested &&
             !server.console.StopRequested());
  } catch (const RequestDirectoryTaken& taken) {
    // Not one more request: the directory is another server's (or no lock keeps it
    // ours). The log still gets its end block, since this server did end.
    ShutDownServer(server);
    throw ProgramHalt{kRequestDirectoryInUse, taken.note};
  }
  ShutDownServer(server);
  return 0;
}

void ServicePass(Server& server) {
  ShowScanStatus(server);
  WaitScanInterval(server);
  KeepPathsAnswering(server);
  CheckNewDay(server);
  if (server.config.CommandFileOn) CheckCommandFile(server);
  ScanRequests(server);
  RunEvents(server);
  if (server.desqview.DesqviewPresent) DvPause(server);
}

namespace {

// Milliseconds to the next second of the time of day, where a wait may end (the
// hundredths are cut, so the wake is never before it).
int ToNextSecond(const Server& server) { return (100 - server.clock.hundredths) * 10; }

// One blocking wait: a key, a stop signal, an arriving file or the time given.
void WaitForWake(Server& server, int milliseconds) {
  const int watch_fd = server.watch != nullptr ? server.watch->WaitDescriptor() : -1;
  server.console.WaitForWake(milliseconds, watch_fd);
}

bool Watched(const Server& server) { return server.watch != nullptr && server.watch->Active(); }

bool TakeArrival(Server& server) { return server.watch != nullptr && server.watch->TakeArrival(); }

}  // namespace

void WaitScanInterval(Server& server) {
  Console& console = server.console;
  RefreshClock(server);
  UpdateNowSeconds(server);
  std::int32_t start = server.clock.NowSeconds;
  const std::int64_t scan = server.config.ScanSeconds;
  // A wait of a whole day ends at the time of day it began, on the next day: the
  // time of day never reaches start + a day.
  const std::int32_t began = start;
  std::int32_t previous = start;
  bool past_midnight = false;
  for (;;) {
    ReadTimeOfDay(server);
    const std::int32_t current =
        SecondsOfDay(server.clock.hour, server.clock.minute, server.clock.second);
    past_midnight = past_midnight || current < previous;
    previous = current;
    if (console.KeyPressed() && console.ReadKey() == kKeyEscape) server.loop.EscPressed = true;
    // SIGHUP of a service: READ at once, and the wait goes on.
    if (console.TakeReloadRequest()) {
      ReportNotice(server, "SIGHUP: reading TARNOREQ.CFG again");
      server.IdleStatusNoted = false;
      RereadConfiguration(server);
    }
    // Past midnight the time of day starts again from 0, and so does the wait.
    if (current < start) start = 0;
    // A stop signal ends the server as ESC does, but without sitting out the interval.
    if (console.StopRequested()) {
      server.loop.EscPressed = true;
      return;
    }
    if (start + scan <= current) break;
    if (scan >= kLongestScan && past_midnight && current >= began) break;
    // Asleep until the next second boundary, where the wait may end. A file that
    // arrives meanwhile is served at the interval, as the timed pass would serve it.
    WaitForWake(server, ToNextSecond(server));
    TakeArrival(server);
    // A request directory removed and made again during a long wait is locked again
    // within the second, not at the next pass: until then a second server could start
    // on it and drop the requests waiting there.
    KeepPathsAnswering(server);
  }
  if (scan > 0) return;
  if (!Watched(server)) {
    // Without an interval and without notice of arrivals the passes would follow
    // each other at full speed; one short sleep keeps an idle server from spinning.
    console.Pause(kWaitPollMilliseconds);
    return;
  }
  // Without an interval, a pass as soon as a file arrives, and one at each second
  // boundary all the same (a change on a network share may come without notice). The
  // notices of other files (junk that a node keeps renaming beside its requests) wake
  // the wait only to be passed over: they start no pass.
  if (TakeArrival(server)) return;
  ReadTimeOfDay(server);
  const std::int32_t second =
      SecondsOfDay(server.clock.hour, server.clock.minute, server.clock.second);
  for (;;) {
    WaitForWake(server, ToNextSecond(server));
    if (TakeArrival(server) || console.StopRequested() || console.KeyPressed()) break;
    ReadTimeOfDay(server);
    if (SecondsOfDay(server.clock.hour, server.clock.minute, server.clock.second) != second) break;
  }
  if (console.StopRequested()) server.loop.EscPressed = true;
}

void CheckNewDay(Server& server) {
  if (server.clock.DayNumber <= server.loop.LastDayNumber) return;
  StartNewDay(server);
  server.loop.LastDayNumber = server.clock.DayNumber;
  if (server.log.LoggingOn) {
    OpenLogForAppend(server);
    LogDateBlock(server);
  }
}

void DeleteStaleFiles(Server& server, std::string_view name_pattern) {
  HeldDirectory& held = server.requestDirectory;
  std::vector<HeldDirectory::Entry> entries;
  if (held.Open(RequestDirectory(server)) == dos_error::kNone &&
      held.List(name_pattern, entries) == dos_error::kNone) {
    for (const HeldDirectory::Entry& entry : entries) {
      // Only ordinary files, each in the request directory under the name it has there.
      if (entry.kind != FileKind::kRegular) continue;
      const int error = held.Delete(entry.hostName);
      // A node may have taken its request back meanwhile: that one is gone already. One
      // that cannot be deleted (a directory swapped in under its name) is said once and
      // left: no node ends the server so.
      if (error != dos_error::kNone && error != dos_error::kFileNotFound)
        NoteUndeletable(server, entry.identity, -1, RequestDirectory(server) + entry.name, error);
    }
  }
  held.Close();
}

namespace {

// A command file is a few short lines: more is not read.
constexpr std::uint64_t kCommandBytesRead = 64 * 1024;

// Only an ordinary file under the command file's name is claimed and read. Anything
// else (a FIFO, a directory, a link, a device) would block the read, be read without
// end, or leave a .CHK that blocks every later command: it is said once, on standard
// output, and left as it is.
bool CommandFileWaiting(Server& server, const std::string& waiting) {
  const EntryFacts facts = DosEntryFacts(waiting);
  if (facts.kind == FileKind::kRegular) return true;
  if (facts.kind == FileKind::kMissing && !facts.link) return false;
  if (server.reportedCommandFile == facts.identity) return false;
  server.reportedCommandFile = facts.identity;
  server.console.Note("  " + ShownText(PathForMessage(waiting)) + " is " +
                      (facts.link ? std::string("a link") : FileKindText(facts.kind)) +
                      ", not a command file: left as it is");
  server.IdleStatusNoted = false;
  return false;
}

// The command file is claimed only once its writer has written it, as a request is
// read: at once when its first line ends with a line end, else once it has stayed as
// it is for two seconds. One that its writer holds locked is not written yet.
bool CommandFileWritten(Server& server, const std::string& base) {
  constexpr int kCommandLinesWritten = 1;
  const DosPathParts parts = SplitAtLastSeparator(base);
  HeldDirectory directory;
  std::vector<HeldDirectory::Entry> entries;
  const std::string name = std::string(parts.name) + ".SVY";
  if (directory.Open(parts.directory.empty() ? std::string_view(".") : parts.directory) !=
          dos_error::kNone ||
      directory.List(name, entries) != dos_error::kNone || entries.empty()) {
    server.settlingCommandFile.KeepOnly({});
    return false;
  }
  // The entry the rename takes: the exact name, else the first that matches.
  const HeldDirectory::Entry* entry = &entries.front();
  for (const HeldDirectory::Entry& each : entries)
    if (each.name == name) entry = &each;
  std::unique_ptr<FileReader> reader;
  if (directory.OpenRead(entry->hostName, reader) != dos_error::kNone) return false;
  std::string bytes;
  FileLook look;
  if (LookAtFile(*reader, bytes, look) != dos_error::kNone) return true;  // read as before
  return server.settlingCommandFile.MayRead(entry->hostName, look,
                                            LinesWritten(bytes, kCommandLinesWritten),
                                            server.console.GetClock().MonotonicMilliseconds());
}

}  // namespace

void CheckCommandFile(Server& server) {
  const std::string base = CommandFileBasePath(server);
  const std::string waiting = base + ".SVY";
  const std::string claimed = base + ".CHK";
  if (!CommandFileWaiting(server, waiting)) return;
  if (!CommandFileWritten(server, base)) return;
  // The rename claims the file; it fails when there is none, and also while a .CHK
  // of that name is left over, which blocks every command until it is removed.
  if (RenameFile(waiting, claimed) != 0) return;
  {
    // What was claimed is read only if it is still an ordinary file (something swapped
    // in before the rename is removed unread), and a stop ends the reading.
    TextFile file;
    FileIdentity identity;
    if (OrdinaryFileIdentity(claimed, identity) == dos_error::kNone &&
        file.OpenRead(claimed) == dos_error::kNone) {
      file.LimitReading(kCommandBytesRead);
      std::string line;
      while (!server.console.StopRequested() && file.ReadLine(line)) {
        if (line.find(' ') == std::string::npos) HandleCommandLine(server, line);
      }
      file.Close();
    }
  }
  DeleteFile(claimed);
}

void RereadConfiguration(Server& server) {
  server.service->Reloading();
  server.loop.Rereading = true;
  ReadConfiguration(server);
  ArmEventsAfterConfig(server);
  DrawServerScreen(server);
  ResolveConfiguredPaths(server);
  // No daily event before the next day change.
  server.events.DailyArmed = false;
  server.service->Reloaded();
}

void HandleCommandLine(Server& server, std::string_view line) {
  const std::string command = UpperCased(line);
  if (command == "READ") {
    server.console.Note("READ: reading TARNOREQ.CFG again");
    server.IdleStatusNoted = false;
    RereadConfiguration(server);
  } else if (command == "KILL") {
    server.console.Note("KILL: ending after this pass");
    server.IdleStatusNoted = false;
    server.loop.KillRequested = true;
  }
}

void ShutDownServer(Server& server) {
  LetGoOfTemporaryNote(server);
  server.service->Stopping();
  RefreshClock(server);
  RestoreCursor(server.console, server.displayKind);
  server.console.RestoreTextMode();
  if (server.log.LoggingOn) LogEndBlock(server);
}

}  // namespace tarno
