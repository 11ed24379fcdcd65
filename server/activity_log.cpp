#include "server/activity_log.h"

#include <cstdint>
#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "server/clock_texts.h"
#include "server/log_windows.h"
#include "server/request_handling.h"
#include "server/status_screen.h"

namespace tarno {

namespace {

constexpr std::string_view kTenSpaces = "          ";

enum class WhenMissing { kKeepWaiting, kCreate };

// One open for appending every second, with the busy status and the bell, until one
// succeeds.
void WaitForLogOpen(Server& server, WhenMissing missing) {
  LogState& log = server.log;
  RetryEverySecond(
      server, [&] { ShowLogBusy(server, log.LogBaseName); },
      [&] {
        int error = log.file.OpenAppend(log.LogPath);
        if (error == dos_error::kFileNotFound && missing == WhenMissing::kCreate) {
          error = log.file.Create(log.LogPath);
          if (error != dos_error::kNone) throw RunTimeError(error, "creating " + log.LogPath.Str());
        }
        return error == dos_error::kNone;
      });
}

void WriteLogLine(Server& server, std::string_view text) { server.log.file.WriteLine(text); }

}  // namespace

std::string FitField(std::string_view text, std::size_t width, FieldAlignment alignment) {
  return alignment == FieldAlignment::kLeft ? FixedField(text, width) : RightAligned(text, width);
}

void OpenLogFile(Server& server, std::string_view path) {
  LogState& log = server.log;
  // A second LOGS line moves the log: the first one is closed, not left open.
  if (log.file.IsOpen()) CloseLog(server);
  log.LogPath = path;
  log.LogBaseName = NamePartOf(path);
  int error = log.file.OpenAppend(path);
  if (error != dos_error::kNone) {
    std::uint8_t attributes = 0;
    const bool exists = GetFileAttributes(path, attributes) == dos_error::kNone &&
                        (attributes & dos_attribute::kDirectory) == 0;
    if (exists) {
      // Held by another program: wait for it. Creating would empty a log that exists.
      // The clock is not read again: the start line and the arming of the day and the
      // events that follows the configuration keep the reading made before it.
      WaitForLogOpen(server, WhenMissing::kCreate);
    } else {
      error = log.file.Create(path);
      if (error != dos_error::kNone) throw RunTimeError(error, "creating " + std::string(path));
    }
  }
  const ClockState& clock = server.clock;
  WriteLogLine(server, std::string(kTenSpaces) + "** TARNOREQ File Scan Start: " +
                           clock.DateText.Str() + " @ " + clock.ClockText.Str() + " **");
  log.LoggingOn = true;
}

void OpenLogForAppend(Server& server) {
  LogState& log = server.log;
  if (!log.LoggingOn || log.file.IsOpen()) return;
  if (log.file.OpenAppend(log.LogPath) != dos_error::kNone) ReopenLogWhenFree(server);
}

void CloseLog(Server& server) {
  LogState& log = server.log;
  if (!log.file.IsOpen()) return;
  if (log.file.Close() != dos_error::kNone) CloseLogWhenFree(server);
}

void ReopenLogWhenFree(Server& server) {
  if (!server.log.LoggingOn) return;
  WaitForLogOpen(server, WhenMissing::kKeepWaiting);
  RefreshClock(server);  // for the lines that follow
}

void CloseLogWhenFree(Server& server) {
  LogState& log = server.log;
  // A failed close still releases the file, so the next try finds it closed (103),
  // which counts as done: the busy status has been shown once with the bell.
  RetryEverySecond(
      server, [&] { ShowLogBusy(server, log.LogBaseName); },
      [&] {
        const int error = log.file.Close();
        return error == dos_error::kNone || error == dos_error::kFileNotOpen || !log.file.IsOpen();
      });
  RefreshClock(server);
}

void LogDateBlock(Server& server) {
  if (!server.log.LoggingOn) return;
  WriteLogLine(server, "");
  WriteLogLine(server, "Date: " + server.clock.DateText.Str());
  WriteLogLine(server, "");
  CloseLog(server);
}

std::string RequestLineText(const Server& server) {
  const RequestState& request = server.request;
  std::string line = "REQ @ ";
  line += server.clock.StampText.View();
  line += ' ';
  line += request.RequestName.View();
  line += "  ";
  line += FitField(request.ThirdLine, 20, FieldAlignment::kLeft);
  line += ' ';
  line += FitField(request.DestinationName, 12, FieldAlignment::kLeft);
  line += ' ';
  line += FitField(request.SourceSizeText, 8, FieldAlignment::kRight);
  return line;
}

void LogRequestLine(Server& server) {
  if (!server.log.LoggingOn) return;
  const std::string line = RequestLineText(server);
  AddActivityLine(server, line);
  WriteLogLine(server, line);
}

void LogRequestError(Server& server) {
  if (!server.log.LoggingOn) return;
  WriteLogLine(server, "REQ Error -> " + server.clock.StampText.Str() + " " +
                           server.request.RequestName.Str());
}

void LogDriveError(Server& server, int error) {
  if (!server.log.LoggingOn) return;
  // DOS kept the number in a 16-bit word.
  const int number = static_cast<std::int16_t>(error);
  WriteLogLine(server, "ERR - DOS Error " + std::to_string(number) + "  Accessing Drive " +
                           server.request.DriveText.Str());
}

void LogEndBlock(Server& server) {
  if (!server.log.LoggingOn) return;
  OpenLogForAppend(server);
  const ClockState& clock = server.clock;
  WriteLogLine(server, "");
  WriteLogLine(server, std::string(kTenSpaces) + "** TARNOREQ Scan Terminated: " +
                           clock.DateText.Str() + " @ " + clock.ClockText.Str() + " **");
  WriteLogLine(server, "");
  CloseLog(server);
}

}  // namespace tarno
