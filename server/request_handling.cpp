// SPDX-License-Identifier: MIT
#include "server/request_handling.h"

#include <cstdint>
#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configured_paths.h"
#include "server/delivery.h"
#include "server/request_line.h"
#include "server/request_refusal.h"
#include "server/server_files.h"
#include "server/status_screen.h"

namespace tarno {

namespace {

constexpr int kOpenAttemptsLogged = 10;
constexpr std::uint64_t kRequestBytesRead = 64 * 1024;

// The request file being handled, in the request directory.
std::string RequestFilePath(const Server& server) {
  return RequestDirectory(server) + server.request.RequestName.Str();
}

// A delete that finds the file gone already (its node took it back, or the directory
// went) has nothing left to do; any other failure is a run-time error.
void DeleteRequestFile(const std::string& path) {
  const int error = DeleteFile(path);
  if (error != dos_error::kNone && error != dos_error::kFileNotFound &&
      error != dos_error::kPathNotFound)
    throw RunTimeError(error, "deleting " + path);
}

// Reads the source's attributes, waking its drive once when it does not answer: 0, or
// the DOS error that drops the request (its reason noted for the journal).
int ReachSource(Server& server, std::uint8_t& attributes) {
  RequestState& request = server.request;
  int error = GetFileAttributes(request.SourcePath, attributes);
  if (error != dos_error::kNone) {
    // A CD-ROM drive that has spun down answers after a directory listing.
    request.DriveText = DriveTextOf(request.SourcePath);
    ShowAccessingDrive(server, request.DriveText);
    server.commands.RunBuiltIn(WakeDriveTail(request.DriveText));
    error = GetFileAttributes(request.SourcePath, attributes);
  }
  if (error != dos_error::kNone) {
    // A reason noted before (a request opened at the last of its retries) is kept.
    if (request.failureReason.empty())
      request.failureReason = "the source cannot be read: error " + std::to_string(error);
    return error;
  }
  // Only an ordinary file can be copied: a directory, FIFO or device would be waited
  // on or read for ever.
  int kind_error = 0;
  if (FileKindOf(request.SourcePath, kind_error) != FileKind::kRegular) {
    request.DriveText = DriveTextOf(request.SourcePath);
    request.failureReason = std::string("the source is ") + DescribeFileKind(request.SourcePath);
    return dos_error::kAccessDenied;
  }
  return dos_error::kNone;
}

// The open request file read, then refused, dropped with its drive error, or delivered.
Delivery ServeRequest(Server& server) {
  if (server.request.requestFile.AtEnd()) {
    // Nothing to copy: no first line. Dropped, as a failed request, not guessed at.
    LogRequestFailure(server, "the request file has no first line");
    return Delivery::kDone;
  }
  ParseRequest(server);
  if (const char* refusal = RequestRefusal(server)) {
    LogRequestFailure(server, refusal);
    return Delivery::kDone;
  }
  std::uint8_t attributes = 0;
  if (const int error = ReachSource(server, attributes); error != dos_error::kNone) {
    LogDriveError(server, error);
    return Delivery::kDone;
  }
  return Deliver(server, attributes);
}

}  // namespace

std::string WakeDriveTail(std::string_view drive_text) {
  return "/C DIR " + std::string(drive_text) + " > NUL";
}

void ScanRequests(Server& server) {
  DirectorySearch search;
  int found = search.FindFirst(RequestDirectory(server) + std::string(kRequestPattern),
                               dos_attribute::kArchive);
  // A stop ends the pass after the request in hand.
  while (found == dos_error::kNone && !server.console.StopRequested()) {
    server.request.RequestName = search.Current().name;
    HandleRequest(server);
    found = search.FindNext();
    if (server.log.LoggingOn) CloseLog(server);
  }
}

void HandleRequest(Server& server) {
  RequestState& request = server.request;
  ClearRequestFields(request);
  RefreshClock(server);
  if (server.log.LoggingOn) OpenLogForAppend(server);

  const std::string path = RequestFilePath(server);
  const int opened = request.requestFile.OpenRead(path);
  // Taken back by its node, or its directory went away: nothing left to serve.
  if (opened == dos_error::kFileNotFound || opened == dos_error::kPathNotFound) return;
  if (opened != dos_error::kNone) OpenRequestWithRetry(server);
  if (request.OpenAttempts >= kOpenAttemptsLogged)
    LogRequestFailure(server, "the request file stayed locked");
  // Still held by its node: it stays for a later pass.
  if (!request.requestFile.IsOpen()) return;
  // A node writes three short lines; a request of gigabytes, or one endless line, is
  // not read to its end.
  request.requestFile.LimitReading(kRequestBytesRead);

  RefreshClock(server);
  UpdateNowSeconds(server);
  const Delivery delivery = ServeRequest(server);

  const int error = request.requestFile.Close();
  if (error != dos_error::kNone) throw RunTimeError(error, "closing " + path);
  if (delivery == Delivery::kAbandoned) return;  // served after the restart's clean-up
  DeleteRequestFile(path);
}

void DropStaleRequests(Server& server) {
  DirectorySearch search;
  int found = search.FindFirst(server.config.RequestDir.Str() + std::string(kRequestPattern),
                               dos_attribute::kArchive);
  while (found == dos_error::kNone) {
    DeleteRequestFile(server.config.RequestDir.Str() + search.Current().name);
    ClearRequestFields(server.request);
    server.request.RequestName = search.Current().name;
    LogRequestFailure(server, "a request from before the start is dropped");
    found = search.FindNext();
  }
  server.request.RequestName.Clear();
}

void OpenRequestWithRetry(Server& server) {
  RequestState& request = server.request;
  const std::string path = RequestFilePath(server);
  request.OpenAttempts = 0;
  ShowProcessingRequest(server, request.RequestName);
  int error;
  do {
    // A stop ends the retries: the request stays for the next start.
    if (server.console.StopRequested()) break;
    server.console.Pause(1000);
    error = request.requestFile.OpenRead(path);
    ++request.OpenAttempts;
  } while (request.OpenAttempts < kOpenAttemptsLogged && error != dos_error::kNone);
  RefreshClock(server);
}

}  // namespace tarno
