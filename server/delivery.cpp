// SPDX-License-Identifier: MIT
#include "server/delivery.h"

#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/desqview.h"
#include "server/host_checks.h"
#include "server/our_temporary.h"
#include "server/request_refusal.h"
#include "server/server_files.h"
#include "server/status_screen.h"
#include "server/stopping.h"
#include "server/sysop_reports.h"

namespace tarno {

namespace {

// The size as a search for ordinary files matching the source reports it (nothing
// when none matches). A plain name of an ordinary file is asked directly: a search
// would read the whole CD-ROM directory for every request.
void LookUpSourceSize(RequestState& request, std::uint8_t attributes) {
  constexpr std::uint8_t kNotOrdinary = dos_attribute::kDirectory | dos_attribute::kHidden |
                                        dos_attribute::kSystem | dos_attribute::kVolume;
  std::uint64_t size = 0;
  if (request.SourcePath.View().find_first_of("*?") == std::string_view::npos &&
      (attributes & kNotOrdinary) == 0 &&
      GetFileSize(request.SourcePath, size) == dos_error::kNone) {
    request.SourceSizeText = std::to_string(size);
    return;
  }
  DirectorySearch source;
  if (source.FindFirst(request.SourcePath, dos_attribute::kArchive) == dos_error::kNone)
    request.SourceSizeText = std::to_string(source.Current().size);
}

std::string NotCreated(const std::string& path, int error) {
  return error == dos_error::kFileExists
             ? "the temporary " + path + " exists already"
             : "the temporary " + path + " cannot be created: error " + std::to_string(error);
}

// Between the pieces of a copy: the service manager hears that the server is alive
// and, once a second, how far the copy is; a stop lets the copy go on until it is
// called off (`why` then says why).
class CopyPieces {
 public:
  CopyPieces(Server& server, const OurTemporary& temporary)
      : server_(server),
        temporary_(temporary),
        total_(server.request.SourceSizeText.Empty()
                   ? std::string()
                   : " of " + server.request.SourceSizeText.Str()) {}
  bool CalledOff() {
    server_.service->Alive();
    const std::int64_t now = server_.console.GetClock().MonotonicMilliseconds();
    if (told_ < 0 || now - told_ >= kStatusMilliseconds) {
      told_ = now;
      std::uint64_t copied = 0;
      DescriptorSize(temporary_.Fd(), copied);
      server_.service->Status("copying " + Cp437ToUtf8(server_.request.DestinationName) + " for " +
                              Cp437ToUtf8(server_.request.RequestName) + ": " +
                              std::to_string(copied) + total_ + " bytes");
    }
    return DeliveryCalledOff(server_, why_);
  }
  const std::string& Why() const { return why_; }

 private:
  static constexpr std::int64_t kStatusMilliseconds = 1000;
  Server& server_;
  const OurTemporary& temporary_;
  std::string total_;
  std::int64_t told_ = -1;
  std::string why_;
};

// The copy into the temporary: 0, kCopyCancelled, or the error of the copy or of the
// close that ends its writing. The log is let go meanwhile and opened again for its
// line, so a log that is moved or replaced during the copy gets the line where it is
// then.
int CopyIntoTemporary(Server& server, OurTemporary& temporary, std::string& called_off) {
  CloseLog(server);
  // Request text reaches only the built-in COPY, as its two operands; the bytes go
  // into the file just made, and a stop calls a long copy off once it has had its
  // time. The source's file, as opened, must lie within its drive unless the sysop
  // opened the host.
  CopyPieces pieces(server, temporary);
  const int copied = server.commands.RunBuiltInCopy(
      server.request.SourcePath.Str(), temporary.Path(), temporary.Fd(),
      [&pieces] { return pieces.CalledOff(); }, !server.config.HostOn);
  called_off = pieces.Why();
  const int closed = temporary.Close();
  return copied == dos_error::kNone ? closed : copied;
}

// The request's file stays for the next start; the sysop hears which copy was let go.
void SayCalledOff(Server& server, const OurTemporary& temporary, std::string_view why) {
  ReportWarning(server, "stopped during the copy of " + Cp437ToUtf8(server.request.SourcePath) +
                            " into " + Cp437ToUtf8(temporary.Path()) + " (" + std::string(why) +
                            "): the copy is removed; the request " +
                            Cp437ToUtf8(server.request.RequestName) + " stays for the next start");
}

// A delivery is in hand from its temporary to its line: a stop lets it finish.
class DeliveringNow {
 public:
  explicit DeliveringNow(RequestState& request) : request_(request) { request_.delivering = true; }
  ~DeliveringNow() { request_.delivering = false; }
  DeliveringNow(const DeliveringNow&) = delete;
  DeliveringNow& operator=(const DeliveringNow&) = delete;

 private:
  RequestState& request_;
};

// The comment command (CMNT) on the temporary copy, on a cleared screen: run in the
// server's own subdirectory the temporary was made in, held open, with "./" and the
// temporary's name as its argument, so it is neither an option nor a path that leads
// elsewhere, and no node can put anything else under that name. What it leaves under
// the name is the copy then: 0, or the DOS error of a name that holds no file.
int PostProcess(Server& server, OurTemporary& temporary) {
  server.console.ClrScr();
  server.commands.RunBuiltInInDirectory(
      temporary.DirectoryFd(),
      CommentCommandTail(server.config.CommentCommand, temporary.HostName()));
  RedrawAfterCommand(server);
  return temporary.TakeWhatTheCommandLeft();
}

// The temporary is deleted again, every 10 ms, while another program holds it; a
// temporary that is gone, replaced or undeletable for another reason ends the wait,
// and so does a stop or its limit.
void DropNewCopy(Server& server, OurTemporary& temporary) {
  constexpr int kDeleteTries = 1000;  // ten seconds
  const std::string destination = NamePartOf(server.request.DestinationPath);
  for (int tries = 0; tries < kDeleteTries; ++tries) {
    if (StopEndsWait(server) || !temporary.NamePresent(destination)) return;
    server.console.Pause(10);
    if (temporary.Remove() != dos_error::kAccessDenied) return;
  }
}

// The line of the delivery, written whole before the node gets the file: "REQ @"
// means the file is handed over. A line that cannot be written ends the server (the
// temporary is then removed as the stack unwinds, and nothing is delivered).
void LogDelivery(Server& server) {
  RefreshClock(server);
  LogRequestLine(server);
}

// The copied temporary under the destination's name, and its line: "" when the node
// has the file (its own one when the destination existed), else why not.
std::string HandOver(Server& server, OurTemporary& temporary, int copied) {
  if (copied != dos_error::kNone) return "the copy failed: error " + std::to_string(copied);
  if (!temporary.StillOurs())
    return "the temporary " + temporary.Path() + " was replaced during the copy";
  const std::string destination = NamePartOf(server.request.DestinationPath);
  // A file that is there already stays the node's; the line is written all the same,
  // as DOS wrote it.
  if (temporary.NamePresent(destination)) {
    DropNewCopy(server, temporary);
    LogDelivery(server);
    return {};
  }
  // "REQ @" means on the disc: the copy's data first, then the line (synced), then the
  // rename, then the directory that holds the new name. A power cut at any moment leaves
  // the file whole under its name and logged, or not there and its request still waiting.
  if (const int synced = temporary.SyncData(); synced != dos_error::kNone)
    return "the copy could not be put on the disc: error " + std::to_string(synced);
  LogDelivery(server);
  const int renamed = temporary.RenameTo(destination);
  if (renamed == dos_error::kNone) {
    temporary.HandedOver();  // only now is the note of the temporary let go
    if (const int synced = temporary.SyncDestination(); synced != dos_error::kNone) {
      RefreshClock(server);
      LogRequestFailure(server, "the destination's directory could not be put on the disc: error " +
                                    std::to_string(synced));
    }
  } else if (renamed == dos_error::kAccessDenied && temporary.NamePresent(destination)) {
    DropNewCopy(server, temporary);  // the node's file came meanwhile: it keeps it
  } else {
    RefreshClock(server);
    LogRequestFailure(server,
                      "the rename to the destination failed: error " + std::to_string(renamed));
  }
  return {};
}

// A failure for want of a descriptor passes: the request is put off for a later pass,
// not dropped, and its line says so.
Delivery PutOffWhenOutOfDescriptors(int error, std::string& failure) {
  if (error != dos_error::kTooManyOpenFiles) return Delivery::kDone;
  failure += " (too many open files); it stays for a later pass";
  return Delivery::kLater;
}

// The steps inside the critical region: the size, the temporary, the copy, the
// post-processing, the line and the hand-over. Why no file arrived before the line
// goes to `failure`.
Delivery CopyAndHandOver(Server& server, std::uint8_t source_attributes, std::string& failure) {
  RequestState& request = server.request;
  const DvCriticalRegion region(server);
  LookUpSourceSize(request, source_attributes);
  // Each check of the directory is made on the directory held open, the one the file
  // is then made in and every later step acts in.
  const char* refusal = nullptr;
  // With a comment command the copy is made in a subdirectory of the server's own, so
  // that the command runs on the copy and no node's file of its name.
  OurTemporary temporary(server, request.DestinationDir.Str() + request.TempName.Str(),
                         server.config.CommentOn, [&server, &refusal](int directory_fd) {
                           refusal = TemporaryDirectoryRefusal(server, directory_fd);
                           return refusal == nullptr ? dos_error::kNone : dos_error::kAccessDenied;
                         });
  if (refusal != nullptr) {
    failure = refusal;
    return Delivery::kDone;
  }
  if (temporary.CreateError() != dos_error::kNone) {
    failure = NotCreated(temporary.Path(), temporary.CreateError());
    return PutOffWhenOutOfDescriptors(temporary.CreateError(), failure);
  }
  if (temporary.NoteError() != dos_error::kNone) {
    failure = "the note of the temporary cannot be written in the state directory " +
              StateDirectory(false) + ": error " + std::to_string(temporary.NoteError());
    return PutOffWhenOutOfDescriptors(temporary.NoteError(), failure);
  }
  const DeliveringNow delivering(request);
  std::string called_off;
  const int copied = CopyIntoTemporary(server, temporary, called_off);
  if (copied == kCopyCancelled) {
    SayCalledOff(server, temporary, called_off);
    return Delivery::kAbandoned;  // the temporary goes
  }
  int commented = dos_error::kNone;
  if (server.config.CommentOn && copied == dos_error::kNone && temporary.StillOurs())
    commented = PostProcess(server, temporary);
  // Waits (with its busy status) for the log before the node gets the file, so the
  // line of a delivery is never lost to a stop during that wait.
  OpenLogForAppend(server);
  if (commented != dos_error::kNone) {
    failure = "the comment command left no file under the temporary's name: error " +
              std::to_string(commented);
    return Delivery::kDone;  // the temporary goes with the object
  }
  failure = HandOver(server, temporary, copied);
  temporary.Remove();
  return PutOffWhenOutOfDescriptors(copied, failure);
}

}  // namespace

Delivery Deliver(Server& server, std::uint8_t source_attributes) {
  RequestState& request = server.request;
  request.DestinationName = NamePartOf(request.DestinationPath);
  ShowWaitingForTransfer(server, request.DestinationName);
  std::string failure;
  const Delivery delivery = CopyAndHandOver(server, source_attributes, failure);
  if (delivery == Delivery::kAbandoned) return delivery;
  if (!failure.empty()) {
    RefreshClock(server);
    LogRequestFailure(server, failure);
  }
  return delivery;
}

std::string CommentCommandTail(std::string_view comment_command, std::string_view temporary_name) {
  return "/C " + std::string(comment_command) + " ./" + std::string(temporary_name);
}

}  // namespace tarno
