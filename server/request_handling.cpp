// SPDX-License-Identifier: MIT
#include "server/request_handling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/drive_reach.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/dos/held_directory.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configured_paths.h"
#include "server/delivery.h"
#include "server/passed_over.h"
#include "server/request_line.h"
#include "server/request_refusal.h"
#include "server/server_files.h"
#include "server/stalls.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"
#include "server/written_files.h"

namespace tarno {

namespace {

constexpr int kOpenAttemptsLogged = 10;
constexpr std::uint64_t kRequestBytesRead = 64 * 1024;

// The request file being handled, in the request directory.
std::string RequestFilePath(const Server& server) {
  return RequestDirectory(server) + server.request.RequestName.Str();
}

// A delete, in the request directory held open, that finds the file gone already (its
// node took it back) has nothing left to do. One that fails (a directory swapped in
// under the name, a sticky directory of another user's file) ends nothing: it is said
// once, and the file passed over from then on, never served again.
// False when it stays.
bool DeleteRequestFile(Server& server, const std::string& host_name, const FileIdentity& file,
                       int held) {
  const int error = server.requestDirectory.Delete(host_name);
  if (error == dos_error::kNone || error == dos_error::kFileNotFound ||
      error == dos_error::kPathNotFound)
    return true;
  NoteUndeletable(server, file, held, RequestDirectory(server) + HostNameToCp437(host_name), error);
  return false;
}

// A descriptor of the entry listed (O_PATH), if its name still holds that very file; -1
// otherwise.
int HoldListedEntry(const Server& server, const HeldDirectory::Entry& entry) {
  const int fd =
      openat(server.requestDirectory.Fd(), entry.hostName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 ||
                  !(FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                 static_cast<std::uint64_t>(st.st_ino), true} == entry.identity))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Another disc in the source's drive (a CD-ROM drive, an image rewritten in place):
// the drive's caches are dropped, so that the old disc's directories never lead into
// the new one's sectors, and a line says so.
void NoticeDiscChange(Server& server) {
  const char letter = DriveLetterOf(server.request.SourcePath);
  std::string now;
  if (letter == 0 || !ActiveDosDrives().DiscChanged(letter, now)) return;
  server.console.Note(std::string("  drive ") + letter + ": disc changed" +
                      (now.empty() ? std::string() : " (now " + ShownText(now) + ")"));
  server.IdleStatusNoted = false;
}

// Reads the source's attributes, waking its drive once when it does not answer: 0, or
// the DOS error that drops the request (its reason noted for the journal).
int ReachSource(Server& server, std::uint8_t& attributes) {
  RequestState& request = server.request;
  NoticeDiscChange(server);
  int error = GetFileAttributes(request.SourcePath, attributes);
  if (error != dos_error::kNone) {
    // A CD-ROM drive that has spun down answers after a directory listing. Listed once
    // in a pass it is awake: a node's thousand requests for missing files on a drive
    // whose root holds many would otherwise list it a thousand times.
    request.DriveText = DriveTextOf(request.SourcePath);
    ShowAccessingDrive(server, request.DriveText);
    // A drive that takes long to answer holds the server in a call: said afterwards.
    BeginStall(server, "drive " + Cp437ToUtf8(request.DriveText) + " to answer");
    if (request.wokenDrives.insert(UpperCased(request.DriveText.View())).second) {
      server.commands.RunBuiltIn(WakeDriveTail(request.DriveText));
      NoticeDiscChange(server);  // the disc the wake found
    }
    error = GetFileAttributes(request.SourcePath, attributes);
    EndStall(server);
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
    if (error == dos_error::kTooManyOpenFiles) {
      // No descriptor to look with: nothing is known of the source yet.
      LogRequestFailure(server,
                        "the source cannot be looked at: too many open files (error 4); "
                        "it stays for a later pass");
      return Delivery::kLater;
    }
    LogDriveError(server, error);
    return Delivery::kDone;
  }
  // Said before anything is made; the copy checks the file it opens once more.
  if (!server.config.HostOn &&
      PathWithinDrive(server.request.SourcePath) == dos_error::kAccessDenied) {
    LogRequestFailure(server, kSourceLeavesDriveReason);
    return Delivery::kDone;
  }
  // A private file of the server's user that a node gave a second name in a directory
  // of its own (possible where fs.protected_hardlinks is off) is not copied out for it.
  if (!server.config.HostOn && PathMayBeLinkedByAnother(server.request.SourcePath)) {
    LogRequestFailure(server,
                      "the source is a file of the server's user with more than one name, on a "
                      "drive others may write");
    return Delivery::kDone;
  }
  return Deliver(server, attributes);
}

}  // namespace

std::string WakeDriveTail(std::string_view drive_text) {
  return "/C DIR " + std::string(drive_text) + " > NUL";
}

namespace {

// The request directory held open for the requests of a pass or of the start-up: 0, or
// the DOS error of a directory that is not there (no request is then handled).
int HoldRequestDirectory(Server& server) {
  return server.requestDirectory.Open(RequestDirectory(server));
}

// An entry under a request's name that is passed over is never opened, read or
// deleted: it gets a line on standard output, once, and stays as it is.
constexpr const char* kMoreThanOneNameKind =
    "a file of more than one name, passed over while it has them";

void ReportPassedOver(Server& server, const HeldDirectory::Entry& entry, const std::string& kind) {
  auto [at, added] = server.reportedEntries.try_emplace(entry.hostName, entry.identity);
  if (!added && at->second == entry.identity) return;
  at->second = entry.identity;
  SayPassedOver(server, kind,
                "  " + ShownText(RequestDirectory(server) + entry.name) + " is " + kind);
}

// The entries of the pass that are request files; the others reported. A reported
// entry that is gone is forgotten, so one under its name later is reported again. A
// file of more than one name is passed over while it has them: a node that publishes
// its request by a link and an unlink has two for a moment, and a request linked to a
// file of another's would have the log show a line of that file.
std::vector<HeldDirectory::Entry> RequestFilesOf(Server& server,
                                                 std::vector<HeldDirectory::Entry> entries) {
  KeepUndeletable(server, entries);
  std::vector<HeldDirectory::Entry> files;
  std::map<std::string, FileIdentity> still;
  for (HeldDirectory::Entry& entry : entries) {
    if (Undeletable(server, entry.identity)) continue;  // said when its delete failed
    if (entry.kind == FileKind::kRegular && entry.links <= 1) {
      files.push_back(std::move(entry));
      continue;
    }
    ReportPassedOver(server, entry,
                     entry.kind == FileKind::kRegular
                         ? std::string(kMoreThanOneNameKind)
                         : DescribeEntry(entry) + ", not a request file: left as it is");
    still.emplace(entry.hostName, entry.identity);
  }
  server.reportedEntries = std::move(still);
  return files;
}

// The request file handled: its host name, the name the log shows, and the directory
// it is in held open (a handler called on its own holds it for this request).
void PrepareRequestFile(Server& server) {
  RequestState& request = server.request;
  if (request.hostName.empty()) request.hostName = Cp437ToHostName(request.RequestName.View());
  if (!server.requestDirectory.IsOpen()) HoldRequestDirectory(server);
}

// What OpenRequestFile gives for a file of more than one name (no DOS error number).
constexpr int kMoreThanOneName = -2;

// Opens the request file and looks whether its node has written it: whole, or left as
// it is for two seconds (request.written).
int OpenRequestFile(Server& server) {
  RequestState& request = server.request;
  std::unique_ptr<FileReader> reader;
  const int error = server.requestDirectory.OpenRead(request.hostName, reader);
  if (error != dos_error::kNone) return error;
  struct stat st;
  request.opened = {};
  request.openedFile.Reset();
  // A second name given to it since it was listed: not read, as in the listing.
  if (reader->HostDescriptor() >= 0 && fstat(reader->HostDescriptor(), &st) == 0 && st.st_nlink > 1)
    return kMoreThanOneName;
  if (reader->HostDescriptor() >= 0 && fstat(reader->HostDescriptor(), &st) == 0) {
    request.opened = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
    request.openedFile.Reset(fcntl(reader->HostDescriptor(), F_DUPFD_CLOEXEC, 0));
  }
  std::string bytes;
  FileLook look;
  // One that cannot be read is read as any other: the read then says why.
  request.written = LookAtFile(*reader, bytes, look) != dos_error::kNone ||
                    server.settlingRequests.MayRead(
                        request.hostName, look, LinesWritten(bytes, kRequestLinesRead),
                        server.console.GetClock().MonotonicMilliseconds());
  request.requestFile.OpenReader(std::move(reader), RequestFilePath(server));
  return dos_error::kNone;
}

}  // namespace

namespace {

// How the open of a request file went: open, gone (taken back by its node, its
// directory away, or no file any more), or held by its node.
enum class RequestOpen { kOpened, kGone, kHeld, kFailed };

// The request file named by request.RequestName, its fields cleared and the log open,
// opened once.
RequestOpen BeginRequest(Server& server) {
  RequestState& request = server.request;
  ClearRequestFields(request);
  PrepareRequestFile(server);
  RefreshClock(server);
  if (server.log.LoggingOn) OpenLogForAppend(server);
  const int opened = OpenRequestFile(server);
  if (opened == dos_error::kNone) return RequestOpen::kOpened;
  if (opened == kMoreThanOneName) {
    ReportPassedOver(server, server.requestDirectory.Look(request.hostName), kMoreThanOneNameKind);
    return RequestOpen::kGone;
  }
  // Taken back by its node, or its directory went away: nothing left to serve.
  if (opened == dos_error::kFileNotFound || opened == dos_error::kPathNotFound)
    return RequestOpen::kGone;
  // Swapped for something that is no file meanwhile: the next pass reports it.
  if (server.requestDirectory.Look(request.hostName).kind != FileKind::kRegular)
    return RequestOpen::kGone;
  // Only a lock is a node holding its file. Anything else (no descriptor left, a read
  // error) is said as what it is, and the request waits for a later pass.
  if (opened == dos_error::kAccessDenied) return RequestOpen::kHeld;
  const std::string why = std::string("cannot be opened: ") + dos_error::Describe(opened) +
                          " (error " + std::to_string(opened) + "); it stays for a later pass";
  if (opened == dos_error::kTooManyOpenFiles) {
    SayOutOfDescriptors(server, ShownText(RequestFilePath(server)) + " " + why);
  } else {
    SayPassedOver(server, why, "  " + ShownText(RequestFilePath(server)) + " " + why);
  }
  return RequestOpen::kFailed;
}

// The opened request file read and served, then closed and deleted.
void FinishRequest(Server& server) {
  RequestState& request = server.request;
  const std::string path = RequestFilePath(server);
  // Its node is still writing it: read in a later pass, once it is written.
  if (!request.written) {
    const int error = request.requestFile.Close();
    if (error != dos_error::kNone) throw RunTimeError(error, "closing " + path);
    return;
  }
  // A node writes three short lines; a request of gigabytes, or one endless line, is
  // not read to its end.
  request.requestFile.LimitReading(kRequestBytesRead);

  RefreshClock(server);
  UpdateNowSeconds(server);
  const Delivery delivery = ServeRequest(server);

  const int error = request.requestFile.Close();
  if (error != dos_error::kNone) throw RunTimeError(error, "closing " + path);
  // Abandoned: served after the restart's clean-up; put off: in a later pass.
  if (delivery != Delivery::kDone) return;
  DeleteRequestFile(server, request.hostName, request.opened, request.openedFile.Get());
  request.openedFile.Reset();
}

// After the tenth attempt, whatever its outcome, the error line; then the request is
// served if that attempt opened it.
void EndOfRetries(Server& server) {
  if (server.request.OpenAttempts >= kOpenAttemptsLogged)
    LogRequestFailure(server, "the request file stayed locked");
  if (server.request.requestFile.IsOpen()) FinishRequest(server);
}

// A request file that its writer has held locked at every try of the passes since
// `since`: past kStallSeconds the sysop is warned, once, and hears when it is read.
void StillHeld(Server& server, const HeldDirectory::Entry& entry) {
  const std::int64_t now = server.console.GetClock().MonotonicMilliseconds();
  auto [at, added] = server.heldRequests.try_emplace(entry.hostName, HeldRequest{now, false});
  const std::int64_t seconds = (now - at->second.since) / 1000;
  if (at->second.said || seconds < kStallSeconds) return;
  at->second.said = true;
  ReportWarning(server, StallWarningText("the request file " +
                                             ShownText(RequestDirectory(server) + entry.name) +
                                             ", locked by its writer",
                                         seconds));
}

void NoLongerHeld(Server& server, const std::string& host_name) {
  const auto at = server.heldRequests.find(host_name);
  if (at == server.heldRequests.end()) return;
  if (at->second.said) {
    const std::int64_t now = server.console.GetClock().MonotonicMilliseconds();
    ReportNotice(server,
                 StallEndText("the request file " +
                                  ShownText(RequestDirectory(server) + HostNameToCp437(host_name)) +
                                  ", locked by its writer",
                              (now - at->second.since) / 1000));
  }
  server.heldRequests.erase(at);
}

// The request files of a pass that their nodes held at the first try, retried together
// once a second, ten times at most, as one would be: a node that holds many request
// files keeps the others' requests waiting no longer than one held file would, and
// every one of them still gets its attempts and its error line. Those still held stay
// for a later pass.
void RetryHeldRequests(Server& server, std::vector<HeldDirectory::Entry> held) {
  RequestState& request = server.request;
  ShowProcessingRequest(server, held.front().name);
  for (int attempts = 1; attempts <= kOpenAttemptsLogged && !held.empty(); ++attempts) {
    // A stop ends the retries: the requests stay for the next start.
    if (server.console.StopRequested()) break;
    server.console.Pause(1000);
    std::vector<HeldDirectory::Entry> still;
    for (HeldDirectory::Entry& entry : held) {
      request.RequestName = entry.name;
      request.hostName = entry.hostName;
      const RequestOpen opened = BeginRequest(server);
      if (opened != RequestOpen::kHeld) NoLongerHeld(server, entry.hostName);
      if (opened == RequestOpen::kHeld && attempts < kOpenAttemptsLogged) {
        still.push_back(std::move(entry));
      } else if (opened != RequestOpen::kGone && opened != RequestOpen::kFailed) {
        if (opened == RequestOpen::kHeld) StillHeld(server, entry);
        request.OpenAttempts = static_cast<std::int16_t>(attempts);
        RefreshClock(server);
        EndOfRetries(server);
      }
      if (server.log.LoggingOn) CloseLog(server);
    }
    held = std::move(still);
  }
}

}  // namespace

namespace {

void ScanRequestDirectory(Server& server);

}  // namespace

void ScanRequests(Server& server) {
  BeginPassNotes(server);
  server.passNotes.outOfDescriptors = false;
  ScanRequestDirectory(server);
  EndPassNotes(server);
  // Said again once a pass has had descriptors enough.
  if (!server.passNotes.outOfDescriptors) server.passNotes.outOfDescriptorsSaid = false;
}

namespace {

void ScanRequestDirectory(Server& server) {
  server.request.wokenDrives.clear();
  std::vector<HeldDirectory::Entry> entries;
  int error = HoldRequestDirectory(server);
  // Only what changed since the last pass is looked at again.
  if (error == dos_error::kNone)
    error = server.requestListing.List(server.requestDirectory, entries);
  if (error != dos_error::kNone) {
    server.requestDirectory.Close();
    // One that is not there is said where its path is resolved; no descriptor to read it
    // with is said here.
    if (error == dos_error::kTooManyOpenFiles)
      SayOutOfDescriptors(server, "the request directory " + RequestDirectory(server) +
                                      " cannot be read: too many open files (error 4)");
    return;
  }
  std::vector<HeldDirectory::Entry> files = RequestFilesOf(server, std::move(entries));
  // What is no longer there is not waited for.
  std::set<std::string> present;
  for (const HeldDirectory::Entry& entry : files) present.insert(entry.hostName);
  server.settlingRequests.KeepOnly(present);
  std::erase_if(server.heldRequests,
                [&](const auto& held) { return present.count(held.first) == 0; });
  std::vector<HeldDirectory::Entry> held;
  for (HeldDirectory::Entry& entry : files) {
    // A stop ends the pass after the request in hand.
    if (server.console.StopRequested()) break;
    server.service->Alive();  // a pass of many requests waits nowhere
    server.request.RequestName = entry.name;
    server.request.hostName = entry.hostName;
    const RequestOpen opened = BeginRequest(server);
    if (opened != RequestOpen::kHeld) NoLongerHeld(server, entry.hostName);
    if (opened == RequestOpen::kOpened) FinishRequest(server);
    if (opened == RequestOpen::kHeld) held.push_back(std::move(entry));
    if (server.log.LoggingOn) CloseLog(server);
  }
  if (!held.empty() && !server.console.StopRequested()) RetryHeldRequests(server, std::move(held));
  server.requestDirectory.Close();
}

}  // namespace

void HandleRequest(Server& server) {
  const RequestOpen opened = BeginRequest(server);
  if (opened == RequestOpen::kGone || opened == RequestOpen::kFailed) return;
  if (opened == RequestOpen::kHeld) {
    OpenRequestWithRetry(server);
    EndOfRetries(server);
    return;
  }
  FinishRequest(server);
}

void DropStaleRequests(Server& server) {
  BeginPassNotes(server);
  std::vector<HeldDirectory::Entry> entries;
  const std::int64_t now = server.console.GetClock().UnixSeconds();
  const std::int32_t keep = server.config.KeepSeconds;
  int kept = 0;
  if (HoldRequestDirectory(server) == dos_error::kNone &&
      server.requestDirectory.List(kRequestPattern, entries) == dos_error::kNone) {
    for (const HeldDirectory::Entry& entry : RequestFilesOf(server, std::move(entries))) {
      // KEEP: one its node wrote (or last changed: no node can set that time) within
      // the last seconds still waits for its file, and is served. One of a time ahead
      // of the clock counts as new.
      if (keep > 0 && now - entry.changed.tv_sec < keep) {
        ++kept;
        continue;
      }
      OwnedDescriptor held_entry;
      held_entry.Reset(HoldListedEntry(server, entry));
      if (!DeleteRequestFile(server, entry.hostName, entry.identity, held_entry.Get()))
        continue;  // said so: passed over
      ClearRequestFields(server.request);
      server.request.RequestName = entry.name;
      LogRequestFailure(server, keep > 0 ? "a request from before the start, older than KEEP " +
                                               std::to_string(keep) + " seconds, is dropped"
                                         : "a request from before the start is dropped");
    }
  }
  EndPassNotes(server);
  server.requestDirectory.Close();
  server.request.RequestName.Clear();
  server.request.hostName.clear();
  if (kept > 0) {
    server.console.Note("KEEP " + std::to_string(keep) + ": " + std::to_string(kept) +
                        (kept == 1 ? " request" : " requests") +
                        " from before the start will be served");
    server.IdleStatusNoted = false;
  }
}

void OpenRequestWithRetry(Server& server) {
  RequestState& request = server.request;
  request.OpenAttempts = 0;
  ShowProcessingRequest(server, request.RequestName);
  int error;
  do {
    // A stop ends the retries: the request stays for the next start.
    if (server.console.StopRequested()) break;
    server.console.Pause(1000);
    error = OpenRequestFile(server);
    ++request.OpenAttempts;
  } while (request.OpenAttempts < kOpenAttemptsLogged && error != dos_error::kNone);
  RefreshClock(server);
}

}  // namespace tarno
