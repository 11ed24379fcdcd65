// SPDX-License-Identifier: MIT
#include "server/activity_log.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "common/dos/create_new_file.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/shown_text.h"
#include "server/clock_texts.h"
#include "server/configured_paths.h"
#include "server/log_windows.h"
#include "server/passed_over.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/stopping.h"

namespace tarno {

namespace {

constexpr std::string_view kTenSpaces = "          ";
// The REQ line's field of the request file's third line (the caller).
constexpr std::size_t kCallerWidth = 20;

enum class WhenMissing { kKeepWaiting, kCreate };

// The log as it is on disc, for messages.
std::string LogOnDisc(const LogState& log) {
  const std::string host = HostPathOf(log.LogPath);
  return host.empty() ? log.LogPath.Str() : host;
}

// Only a lock makes a log busy: a directory, FIFO, socket or device in its place is
// never one to wait for.
void RefuseUnlessOrdinary(const LogState& log) {
  int error = 0;
  const FileKind kind = FileKindOf(log.LogPath, error);
  if (kind == FileKind::kMissing || kind == FileKind::kRegular) return;
  throw RunTimeError(dos_error::kAccessDenied, "opening the log " + LogOnDisc(log) + ": it is " +
                                                   DescribeFileKind(log.LogPath));
}

// One open for appending every second, with the busy status and the bell, until one
// succeeds; a stop ends the wait and the server (once a delivery in hand is called off).
void WaitForLogOpen(Server& server, WhenMissing missing) {
  LogState& log = server.log;
  RetryEverySecond(
      server, "the log " + LogOnDisc(log) + ", busy or missing",
      [&] { ShowLogBusy(server, log.LogBaseName); },
      [&] {
        if (StopEndsWait(server))
          throw ProgramHalt{0, "stopped while waiting for the log " + LogOnDisc(log)};
        RefuseUnlessOrdinary(log);
        int error = log.file.OpenAppend(log.LogPath);
        // No descriptor left is no lock of another program's: said as what it is (once
        // until descriptors are had again), and waited out all the same.
        if (error == dos_error::kTooManyOpenFiles)
          SayOutOfDescriptors(server, "the log " + LogOnDisc(log) +
                                          " cannot be opened: too many open files (error 4)");
        if (error == dos_error::kFileNotFound && missing == WhenMissing::kCreate) {
          error = log.file.Create(log.LogPath);
          if (error != dos_error::kNone) throw RunTimeError(error, "creating " + LogOnDisc(log));
        }
        return error == dos_error::kNone;
      });
}

// Each line goes out whole at once; one that is `synced` is on the disc when this
// returns. A line that cannot be written is taken back, so the log holds no torn line,
// and ends the server: a log that loses lines would say that nothing happened.
void WriteLogLine(Server& server, std::string_view text, bool synced = false) {
  LogState& log = server.log;
  std::uint64_t size = 0;
  const bool sized = GetFileSize(log.LogPath, size) == dos_error::kNone;
  try {
    log.file.WriteLine(text);
    if (synced) {
      log.file.Sync();
    } else {
      log.file.Flush();
    }
  } catch (const RunTimeError&) {
    if (sized) CutFile(log.LogPath, size);
    log.file.Close();
    throw RunTimeError(dos_error::kDiskWrite, "writing " + LogOnDisc(log));
  }
}

// The request as it was asked for and the files it named, for the journal line that
// follows an error line: the source as it is found (so its error is the one the log
// has), the destination as it would be made; an entry of an image drive by its image.
std::string Resolved(std::string_view dos_path, PathUse use) {
  if (dos_path.empty()) return "(none)";
  if (dos_path.find('\0') != std::string_view::npos) return "(holds a NUL)";
  if (dos_path.size() >= 2 && dos_path[1] == ':' && DriveRoot(dos_path[0]).empty()) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dos_path[0])));
    return std::string("(drive ") + letter + ": is not mapped: set TARNO_DRIVE_" + letter + ")";
  }
  const DrivePath on_drive = ResolveOnDrive(dos_path, use);
  if (on_drive.error != dos_error::kNone)
    return "(not found: error " + std::to_string(on_drive.error) + ")";
  std::string host;
  if (on_drive.backEnd->HostFile(on_drive.path, host) != dos_error::kNone)
    return "(in the image " + ShownText(DriveRoot(dos_path[0])) + ": " + ShownText(on_drive.path) +
           ")";
  return "(" + ShownText(host) + ")";
}

void NoteFailure(Server& server, const std::string& line) {
  const RequestState& request = server.request;
  // The request directory's host path and the file's name as the directory gave it: a
  // name is never resolved again as a DOS path.
  std::string details =
      "  request " + ShownText(RequestDirectory(server) + request.RequestName.Str());
  if (request.CopyCommand.Empty() && request.SourcePath.Empty() &&
      request.DestinationPath.Empty()) {
    details += ": not read";
  } else {
    details += ": source " + ShownText(request.SourcePath) + " " +
               Resolved(request.SourcePath, PathUse::kExisting) + ", destination " +
               ShownText(request.DestinationPath) + " " +
               Resolved(request.DestinationPath, PathUse::kCreate);
  }
  if (!request.failureReason.empty()) details += ": " + request.failureReason;
  // Both are errors where the journal keeps priorities.
  server.console.Note(line, LinePriority::kError);
  server.console.Note(details, LinePriority::kError);
  server.IdleStatusNoted = false;
}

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
  // Once written, the configuration would no longer be one.
  FileIdentity log_file, configuration;
  if (FileIdentityOf(path, log_file) == dos_error::kNone &&
      FileIdentityOf(kConfigurationFileName, configuration) == dos_error::kNone &&
      log_file == configuration) {
    throw ProgramHalt{
        dos_error::kAccessDenied,
        "LOGS names the configuration file " + LogOnDisc(log) + "; give the log a name of its own"};
  }
  RefuseUnlessOrdinary(log);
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
      if (error != dos_error::kNone) throw RunTimeError(error, "creating " + LogOnDisc(log));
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
  // On Linux a close fails only when the last text cannot be written out (a full
  // disc, a lost share), and another try cannot bring it back: the lines are lost,
  // and the server says so instead of going on.
  if (log.file.Close() != dos_error::kNone)
    throw RunTimeError(dos_error::kDiskWrite, "closing " + LogOnDisc(log));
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
      server, "the log " + LogOnDisc(log) + " to close",
      [&] { ShowLogBusy(server, log.LogBaseName); },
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

std::string RequestLineText(const Server& server, std::size_t caller_width) {
  const RequestState& request = server.request;
  std::string line = "REQ @ ";
  line += server.clock.StampText.View();
  line += ' ';
  line += ShownText(request.RequestName);
  line += "  ";
  line += FitField(request.ThirdLine, caller_width, FieldAlignment::kLeft);
  line += ' ';
  line += FitField(request.DestinationName, 12, FieldAlignment::kLeft);
  line += ' ';
  line += FitField(request.SourceSizeText, 8, FieldAlignment::kRight);
  return line;
}

void LogRequestLine(Server& server) {
  if (!server.log.LoggingOn) return;
  const std::string line = RequestLineText(server);
  // The log first, on the disc: the file is handed over only after its line, so a power
  // cut never leaves a delivery the log does not name. A line that cannot be written
  // ends the server before the file is handed over, and then the window and the journal
  // never showed it.
  WriteLogLine(server, line, true);
  // The window is one character narrower than a line with a size of ten digits: the
  // caller's field gives way, so the size shows whole up to 9,999,999,999 bytes.
  std::string shown = line;
  if (line.size() > kActivityLineWidth) {
    const std::size_t over = line.size() - kActivityLineWidth;
    shown = RequestLineText(server, over < kCallerWidth ? kCallerWidth - over : 0);
  }
  AddActivityLine(server, shown, line);
}

void LogRequestError(Server& server) {
  const std::string line =
      "REQ Error -> " + server.clock.StampText.Str() + " " + ShownText(server.request.RequestName);
  if (server.log.LoggingOn) WriteLogLine(server, line);
  NoteFailure(server, line);
}

void LogRequestFailure(Server& server, std::string reason) {
  server.request.failureReason = std::move(reason);
  LogRequestError(server);
}

void LogDriveError(Server& server, int error) {
  // DOS kept the number in a 16-bit word.
  const int number = static_cast<std::int16_t>(error);
  const std::string line = "ERR - DOS Error " + std::to_string(number) + "  Accessing Drive " +
                           ShownText(server.request.DriveText);
  if (server.log.LoggingOn) WriteLogLine(server, line);
  NoteFailure(server, line);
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
