// SPDX-License-Identifier: MIT
#include "server/server_config.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/console/colours.h"
#include "common/dos/file_kind.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/code_page_437.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"

namespace tarno {

namespace {

constexpr std::size_t kLongestLine = 255;

// The event that TIM1 to TIM4 or CMD1 to CMD4 names (the keyword's stem given), or 0.
int EventNumberOf(std::string_view keyword, std::string_view stem) {
  if (keyword.size() != stem.size() + 1 || !keyword.starts_with(stem)) return 0;
  const char digit = keyword.back();
  return digit >= '1' && digit < '1' + kIntervalEvents + kDailyEvents ? digit - '0' : 0;
}

// TIM1 / TIM2: the interval in minutes. TIM3 / TIM4: the time of day, which counts as
// not passed until the configuration has been read.
void SetEventTime(Server& server, int number, std::string_view value) {
  if (number < kFirstDailyEvent) {
    server.config.IntervalEvents[number - 1].Minutes = ConfigNumber(value);
    return;
  }
  DailyEvent& event = server.config.DailyEvents[number - kFirstDailyEvent];
  event.TimeText = value;
  event.Seconds = ConfigDailySeconds(value);
  server.events.Passed[number - kFirstDailyEvent] = false;
}

// The missing-file halt: the message on a cleared light-grey screen, the cursor and
// the text mode given back, and an exit code a service manager sees as a failure.
[[noreturn]] void HaltConfigurationMissing(Server& server) {
  constexpr std::string_view kMessage = "TARNOREQ.CFG File Not Found!   Halting Program....";
  Console& console = server.console;
  console.TextColor(kLightGrey);
  console.TextBackground(kBlack);
  console.ClrScr();
  console.Write(kMessage);
  console.Write('\a');
  console.WriteLine();
  console.WriteLine();
  RestoreCursor(console, server.displayKind);
  console.RestoreTextMode();
  // Leaving the program screen takes the message with it: the terminal is given back
  // and the message repeated where a user or a service manager reads it.
  console.Finish();
  std::fprintf(stderr, "tarnoreq: %.*s\n", static_cast<int>(kMessage.size()), kMessage.data());
  throw ProgramHalt{dos_error::kFileNotFound, {}};
}

// Only a lock makes the configuration busy: a directory, FIFO, socket or device of
// that name is never one to wait for, nor one to read to its end.
void RefuseUnlessOrdinary() {
  int error = 0;
  const FileKind kind = FileKindOf(kConfigurationFileName, error);
  if (kind == FileKind::kMissing || kind == FileKind::kRegular) return;
  throw RunTimeError(dos_error::kAccessDenied, "opening " + std::string(kConfigurationFileName) +
                                                   ": it is " +
                                                   DescribeFileKind(kConfigurationFileName));
}

}  // namespace

bool ApplyConfigLine(Server& server, const ConfigLine& line, std::vector<std::string>& logs) {
  if (line.text == "QUIT") return false;
  ServerConfig& config = server.config;
  const std::string& key = line.keyword;
  const std::string& value = line.value;
  if (key == "REQS") {
    config.RequestDir = ConfigDirectory(value);
  } else if (key == "LGOF") {
    config.CommandFileBase = value;
    config.CommandFileOn = true;
  } else if (key == "SCAN") {
    const std::int32_t seconds = ConfigNumber(value);
    // A wait of more than a day would never end: the time of day never reaches it.
    config.ScanSeconds = seconds == 0 ? 2 : std::min(seconds, kLongestScan);
  } else if (key == "PATH") {
    config.PathSetting = ConfigDirectory(value);
  } else if (const int number = EventNumberOf(key, "TIM"); number != 0) {
    SetEventTime(server, number, value);
  } else if (const int event = EventNumberOf(key, "CMD"); event != 0) {
    config.Event(event).Command = value;
    config.Event(event).On = true;
  } else if (key == "KEEP") {
    config.KeepSeconds = std::max(ConfigNumber(value), 0);
  } else if (key == "HOST") {
    config.HostOn = value == "ON";
  } else if (key == "CMNT") {
    config.CommentCommand = value;
    config.CommentOn = true;
  } else if (key == "LOGS") {
    // The log stays the one opened at start-up: a re-read never reopens it.
    if (!server.loop.Rereading) logs.push_back(value);
  }
  return true;
}

ConfigurationRead ReadConfiguration(Server& server) {
  ServerConfig& config = server.config;
  config.CommandFileOn = false;
  for (IntervalEvent& event : config.IntervalEvents) event.On = false;
  for (DailyEvent& event : config.DailyEvents) event.On = false;
  config.CommentOn = false;
  config.HostOn = false;
  if (!server.loop.Rereading) server.log.LoggingOn = false;

  TextFile file;
  RefuseUnlessOrdinary();
  int error = file.OpenRead(kConfigurationFileName);
  if (error == dos_error::kAccessDenied) {
    // Another program holds the file: wait for it, however long it takes. Only the
    // first open decides that the file is missing; one that is being replaced while
    // busy is read once it is back. A stop ends the wait and the server.
    RetryEverySecond(
        server, "TARNOREQ.CFG, held by another program", [&] { ShowConfigurationBusy(server); },
        [&] {
          if (server.console.StopRequested())
            throw ProgramHalt{0, "stopped while TARNOREQ.CFG was busy"};
          RefuseUnlessOrdinary();
          error = file.OpenRead(kConfigurationFileName);
          return error == dos_error::kNone;
        });
  }
  if (error == dos_error::kFileNotFound) HaltConfigurationMissing(server);
  if (error != dos_error::kNone) throw RunTimeError(error, "opening TARNOREQ.CFG");

  ConfigurationRead read = ReadConfigurationLines(server, file);
  error = file.Close();
  if (error != dos_error::kNone) throw RunTimeError(error, "closing TARNOREQ.CFG");
  server.loop.Rereading = false;
  // The server goes on as the lines say; the sysop hears of those it may not mean.
  for (const ConfigWarning& warning : read.warnings)
    ReportWarning(server, ConfigWarningText(warning));
  return read;
}

ConfigurationRead ReadConfigurationLines(Server& server, TextFile& file) {
  ConfigurationRead read;
  std::string line;
  ConfigWarningCollector warnings;
  for (int number = 1; file.ReadLine(line); ++number) {
    const ConfigLine prepared = PrepareConfigLine(line);
    warnings.Line(number, std::string_view(line).substr(0, kLongestLine), prepared);
    if (!ApplyConfigLine(server, prepared, read.logs)) break;
  }
  const ServerConfig& config = server.config;
  read.warnings = warnings.Finish(config.RequestDir.View(), config.CommandFileOn,
                                  config.CommandFileBase.View());
  return read;
}

}  // namespace tarno
