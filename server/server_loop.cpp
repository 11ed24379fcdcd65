// SPDX-License-Identifier: MIT
#include "server/server_loop.h"

#include <string>

#include "common/console/colours.h"
#include "common/console/keyboard.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/code_page_437.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configuration_report.h"
#include "server/configured_paths.h"
#include "server/desqview.h"
#include "server/events.h"
#include "server/request_handling.h"
#include "server/server_config.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"
#include "server/temp_journal.h"

namespace tarno {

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
  ReadConfiguration(server);
  ArmEventsAtStartUp(server);
  DrawServerScreen(server);
  ResolveConfiguredPaths(server);
  ReportNotice(server, StartUpLine(server));

  // Requests written before the server started are never served, and the copy that a
  // killed server left unfinished is removed.
  RemoveNotedTemporary(server);
  DeleteStaleFiles(server, RequestDirectory(server) + std::string(kUnfinishedRequestPattern));
  DropStaleRequests(server);
  // The log is still open from its LOGS line; the date block closes it.
  if (server.log.LoggingOn) LogDateBlock(server);

  server.loop.EscPressed = false;
  server.loop.KillRequested = false;
}

int RunServer(Server& server) {
  try {
    StartServer(server);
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
  for (;;) {
    ReadTimeOfDay(server);
    const std::int32_t current =
        SecondsOfDay(server.clock.hour, server.clock.minute, server.clock.second);
    if (console.KeyPressed() && console.ReadKey() == kKeyEscape) server.loop.EscPressed = true;
    // Past midnight the time of day starts again from 0, and so does the wait.
    if (current < start) start = 0;
    // A stop signal ends the server as ESC does, but without sitting out the interval.
    if (console.StopRequested()) {
      server.loop.EscPressed = true;
      return;
    }
    if (start + scan <= current) break;
    // Asleep until the next second boundary, where the wait may end. A file that
    // arrives meanwhile is served at the interval, as the timed pass would serve it.
    WaitForWake(server, ToNextSecond(server));
    TakeArrival(server);
  }
  if (scan > 0) return;
  if (!Watched(server)) {
    // Without an interval and without notice of arrivals the passes would follow
    // each other at full speed; one short sleep keeps an idle server from spinning.
    console.Pause(kWaitPollMilliseconds);
    return;
  }
  // Without an interval, a pass as soon as a file arrives, and one at each second
  // boundary all the same (a change on a network share may come without notice).
  if (TakeArrival(server)) return;
  WaitForWake(server, ToNextSecond(server));
  TakeArrival(server);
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

void DeleteStaleFiles(Server& server, std::string_view pattern) {
  DirectorySearch search;
  int found = search.FindFirst(pattern, dos_attribute::kArchive);
  while (found == 0) {
    const std::string path = RequestDirectory(server) + search.Current().name;
    const int error = DeleteFile(path);
    // A node may have taken its request back meanwhile: that one is gone already.
    if (error != 0 && error != dos_error::kFileNotFound)
      throw RunTimeError(error, "deleting " + path);
    found = search.FindNext();
  }
}

void CheckCommandFile(Server& server) {
  const std::string base = CommandFileBasePath(server);
  const std::string waiting = base + ".SVY";
  const std::string claimed = base + ".CHK";
  // The rename claims the file; it fails when there is none, and also while a .CHK
  // of that name is left over, which blocks every command until it is removed.
  if (RenameFile(waiting, claimed) != 0) return;
  {
    TextFile file;
    if (file.OpenRead(claimed) == 0) {
      std::string line;
      while (file.ReadLine(line)) {
        if (line.find(' ') == std::string::npos) HandleCommandLine(server, line);
      }
      file.Close();
    }
  }
  DeleteFile(claimed);
}

void HandleCommandLine(Server& server, std::string_view line) {
  const std::string command = UpperCased(line);
  if (command == "READ") {
    server.console.Note("READ: reading TARNOREQ.CFG again");
    server.IdleStatusNoted = false;
    server.loop.Rereading = true;
    ReadConfiguration(server);
    ArmEventsAfterConfig(server);
    DrawServerScreen(server);
    ResolveConfiguredPaths(server);
    // No daily event before the next day change.
    server.events.DailyArmed = false;
  } else if (command == "KILL") {
    server.console.Note("KILL: ending after this pass");
    server.IdleStatusNoted = false;
    server.loop.KillRequested = true;
  }
}

void ShutDownServer(Server& server) {
  RefreshClock(server);
  RestoreCursor(server.console, server.displayKind);
  server.console.RestoreTextMode();
  if (server.log.LoggingOn) LogEndBlock(server);
}

}  // namespace tarno
