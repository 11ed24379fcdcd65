// SPDX-License-Identifier: MIT
#include "server/request_handling.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "common/dos/create_new_file.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configured_paths.h"
#include "server/desqview.h"
#include "server/server_config.h"
#include "server/status_screen.h"
#include "server/temp_journal.h"

namespace tarno {

namespace {

constexpr std::string_view kRequestPattern = "LAN?????.REQ";
constexpr int kOpenAttemptsLogged = 10;
constexpr std::size_t kFirstLine = 1;
constexpr std::size_t kThirdLine = 3;
constexpr std::uint64_t kRequestBytesRead = 64 * 1024;

// As Turbo Pascal's Copy with Pos: text before the first blank is empty when there is
// no blank, and the text after it is then the whole text. A request line of two words
// thus has an empty source and its second word as destination.
std::string_view BeforeBlank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? std::string_view{} : text.substr(0, blank);
}
std::string_view AfterBlank(std::string_view text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string_view::npos ? text : text.substr(blank + 1);
}

// "/" separates as "\" does in our DOS paths.

// The built-in interpreter splits its tail at blanks and tabs and reads a final "> x"
// as a redirection; request text holding them would hand the comment command other
// arguments or send its output to a file the node names.
bool PassesAsOneArgument(std::string_view text) {
  return text.find_first_of(" \t>") == std::string_view::npos;
}

// The request file being handled, in the request directory.
std::string RequestFilePath(const Server& server) {
  return RequestDirectory(server) + server.request.RequestName.Str();
}

// Reads the source's attributes: 0 when it answers, else the DOS error number.
int SourceAnswers(const RequestState& request, std::uint8_t& attributes) {
  return GetFileAttributes(request.SourcePath, attributes);
}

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

// Line 1 is data: a control character (a NUL, a tab, an escape) in it would cut a
// host path short, split an argument or reach a terminal.
bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperCased(a) == UpperCased(b);
}

// The directory a path part stands for ("" is the current one).
int DirectoryIdentity(std::string_view directory, FileIdentity& identity) {
  return FileIdentityOf(directory.empty() ? std::string_view(".") : directory, identity);
}

// True when directory + name and the path `own` name the same entry: the same
// directory (links followed, so any spelling of it) and the same name in any case.
bool NamesSameEntry(std::string_view directory, std::string_view name, std::string_view own) {
  const DosPathParts parts = SplitAtLastSeparator(own);
  if (!SameIgnoringCase(name, TrimTrailingBlanks(parts.name))) return false;
  FileIdentity a, b;
  return DirectoryIdentity(directory, a) == dos_error::kNone &&
         DirectoryIdentity(parts.directory, b) == dos_error::kNone && a == b;
}

// A delivery under the name of a file the server itself reads or writes would let a
// node hand it commands (the command file, or a .CHK that blocks them), forge log
// lines into a log that was rotated away, or stand in for its configuration.
bool NamesServerFile(const Server& server, std::string_view directory, std::string_view name) {
  if (NamesSameEntry(directory, name, kConfigurationFileName)) return true;
  if (server.config.CommandFileOn) {
    const std::string base = server.config.CommandFileBase.Str();
    if (NamesSameEntry(directory, name, base + ".SVY") ||
        NamesSameEntry(directory, name, base + ".CHK"))
      return true;
  }
  return server.log.LoggingOn && NamesSameEntry(directory, name, server.log.LogPath.View());
}

}  // namespace

const char* RequestRefusal(const Server& server) {
  const RequestState& request = server.request;
  if (HoldsControlCharacter(request.CopyCommand) || HoldsControlCharacter(request.SourcePath) ||
      HoldsControlCharacter(request.DestinationPath))
    return "line 1 holds a control character";
  // The copy is the built-in COPY and nothing else: no program a node names is started.
  if (!SameIgnoringCase(request.CopyCommand, "COPY")) return "the copy word is not COPY";
  // Blanks at the end are no part of the name the file gets.
  const std::string name(TrimTrailingBlanks(NamePartOf(request.DestinationPath)));
  // "." and ".." are the directories themselves: no file could be delivered there.
  if (name.empty() || name == "." || name == "..") return "the destination names no file";
  // The temporary must never be the destination itself, in any letter case.
  if (SameIgnoringCase(name, request.TempName)) return "the destination is a temporary name";
  const std::string temporary = request.DestinationDir.Str() + request.TempName.Str();
  const std::string host_temporary = HostPathOf(temporary);
  if (!host_temporary.empty() && host_temporary == HostPathOf(request.DestinationPath))
    return "the temporary is the destination";
  // A request that writes a request would loop; the note of the temporaries and the
  // lock file are the server's own.
  FileIdentity destination_dir, request_dir;
  if ((WildcardMatch(kRequestPattern, name) || SameIgnoringCase(name, kTempJournalName) ||
       SameIgnoringCase(name, kRequestLockName)) &&
      DirectoryIdentity(request.DestinationDir, destination_dir) == dos_error::kNone &&
      DirectoryIdentity(server.config.RequestDir, request_dir) == dos_error::kNone &&
      destination_dir == request_dir)
    return "the destination is in the request directory";
  if (NamesServerFile(server, request.DestinationDir.View(), name))
    return "the destination is a file of the server";
  return nullptr;
}

namespace {

// The temporary and the destination share one directory: the one the temporary was
// made in, held open, so a node that swaps a directory of the path for a link between
// two steps never has a step act in another directory.
bool DestinationPresent(const RequestState& request, const NewFileInDirectory& made) {
  return EntryPresentIn(made, NamePartOf(request.DestinationPath));
}

// The temporary this server created for the copy in hand. Only that file is renamed
// or deleted: whatever stands under the name once it is no longer that file is left
// alone. Whatever way the delivery ends, the file does not stay behind.
class OurTemporary {
 public:
  // fd is the file as created, open for writing: the copy goes into it, never through
  // whatever stands under the name later.
  OurTemporary(Server& server, std::string path, const FileIdentity& identity, int fd,
               NewFileInDirectory& made)
      : server_(server), path_(std::move(path)), identity_(identity), fd_(fd), made_(made) {
    NoteTemporary(server_, path_, identity_);
  }
  ~OurTemporary() {
    Close();
    Remove();
  }
  OurTemporary(const OurTemporary&) = delete;
  OurTemporary& operator=(const OurTemporary&) = delete;

  const std::string& Path() const { return path_; }
  const NewFileInDirectory& Made() const { return made_; }
  int Fd() const { return fd_; }
  // Done with writing: 0, or the error of the close.
  int Close() {
    if (fd_ < 0) return dos_error::kNone;
    const int error = CloseNewFile(fd_);
    fd_ = -1;
    return error;
  }
  bool StillOurs() const {
    FileIdentity now;
    return !gone_ && OrdinaryFileIdentityIn(made_, now) == dos_error::kNone && now == identity_;
  }
  // Renamed to the destination: nothing is left to remove.
  void HandedOver() {
    gone_ = true;
    ClearTemporaryNote(server_);
  }
  // One delete, if the file is still ours; the error of the delete (0 when gone).
  int Remove() {
    if (gone_) return dos_error::kNone;
    if (!StillOurs()) {
      gone_ = true;  // replaced or removed by someone else: not ours to touch
      ClearTemporaryNote(server_);
      return dos_error::kNone;
    }
    const int error = DeleteFileIn(made_);
    if (error == dos_error::kNone || error == dos_error::kFileNotFound ||
        error == dos_error::kPathNotFound) {
      gone_ = true;
      ClearTemporaryNote(server_);
      return dos_error::kNone;
    }
    return error;  // the note stays: a restart removes the file
  }

 private:
  Server& server_;
  std::string path_;
  FileIdentity identity_;
  int fd_;
  const NewFileInDirectory& made_;
  bool gone_ = false;
};

// The temporary is deleted again, every 10 ms, while another program holds it; a
// temporary that is gone, replaced or undeletable for another reason ends the wait,
// and so does a stop or its limit.
void DropNewCopy(Server& server, OurTemporary& temporary) {
  constexpr int kDeleteTries = 1000;  // ten seconds
  for (int tries = 0; tries < kDeleteTries; ++tries) {
    if (server.console.StopRequested() || !DestinationPresent(server.request, temporary.Made()))
      return;
    server.console.Pause(10);
    if (temporary.Remove() != dos_error::kAccessDenied) return;
  }
}

// The outcome of a delivery for the request file: dealt with, or abandoned by a stop
// (the request file then stays).
enum class Delivery { kDone, kAbandoned };

void Failed(Server& server, std::string reason) {
  server.request.failureReason = std::move(reason);
  LogRequestError(server);
}

// The copy under TempName beside the destination, the optional post-processing, and
// the rename to the name the node waits for. A destination that exists is kept: the
// new copy is deleted instead.
Delivery Deliver(Server& server, std::uint8_t source_attributes) {
  RequestState& request = server.request;
  request.DestinationName = NamePartOf(request.DestinationPath);
  ShowWaitingForTransfer(server, request.DestinationName);
  struct CriticalRegion {
    Server& server;
    explicit CriticalRegion(Server& s) : server(s) {
      if (server.desqview.DesqviewPresent) DvBeginCritical(server);
    }
    ~CriticalRegion() {
      if (server.desqview.DesqviewPresent) DvEndCritical(server);
    }
    CriticalRegion(const CriticalRegion&) = delete;
    CriticalRegion& operator=(const CriticalRegion&) = delete;
  };
  std::optional<CriticalRegion> region(std::in_place, server);

  LookUpSourceSize(request, source_attributes);

  // The temporary is a new file of our own: never one that stands there already.
  const std::string temporary_path = request.DestinationDir.Str() + request.TempName.Str();
  FileIdentity identity;
  int fd = -1;
  NewFileInDirectory made;
  const int created = CreateNewFileIn(temporary_path, identity, fd, made);
  if (created != dos_error::kNone) {
    region.reset();
    RefreshClock(server);
    Failed(server, created == dos_error::kFileExists
                       ? "the temporary " + temporary_path + " exists already"
                       : "the temporary " + temporary_path + " cannot be created: error " +
                             std::to_string(created));
    return Delivery::kDone;
  }
  OurTemporary temporary(server, temporary_path, identity, fd, made);

  // The log is let go during the copy and opened again for its line, so a log that
  // is moved or replaced meanwhile gets the line where it is then.
  CloseLog(server);
  // Request text reaches only the built-in COPY, as its two operands; the bytes go
  // into the file just made, and a stop calls a long copy off.
  int copied =
      server.commands.RunBuiltInCopy(request.SourcePath.Str(), temporary_path, temporary.Fd(),
                                     [&server] { return server.console.StopRequested(); });
  if (const int closed = temporary.Close(); copied == dos_error::kNone) copied = closed;
  if (server.config.CommentOn && copied == dos_error::kNone && temporary.StillOurs()) {
    server.console.ClrScr();
    if (PassesAsOneArgument(temporary_path))
      server.commands.RunBuiltIn(CommentCommandTail(server.config.CommentCommand, request));
    RedrawAfterCommand(server);
  }
  if (server.console.StopRequested()) return Delivery::kAbandoned;  // the temporary goes
  // Waits (with its busy status) for the log before the node gets the file, so the
  // line of a delivery is never lost to a stop during that wait.
  OpenLogForAppend(server);

  std::string failure;
  if (copied != dos_error::kNone) {
    failure = "the copy failed: error " + std::to_string(copied);
  } else if (!temporary.StillOurs()) {
    failure = "the temporary " + temporary_path + " was replaced during the copy";
  } else {
    const int renamed = RenameFileIn(made, NamePartOf(request.DestinationPath));
    if (renamed == dos_error::kNone) {
      temporary.HandedOver();
    } else if (renamed == dos_error::kAccessDenied && DestinationPresent(request, made)) {
      DropNewCopy(server, temporary);  // the node keeps its file
    } else {
      failure = "the rename to the destination failed: error " + std::to_string(renamed);
    }
  }
  temporary.Remove();
  region.reset();
  RefreshClock(server);
  if (failure.empty() && !DestinationPresent(request, made))
    failure = "no file arrived at the destination";
  if (failure.empty()) {
    LogRequestLine(server);
  } else {
    Failed(server, failure);
  }
  return Delivery::kDone;
}

}  // namespace

RequestLine SplitRequestLine(std::string_view line) {
  RequestLine parts;
  parts.copyCommand = BeforeBlank(line);
  const std::string_view rest = AfterBlank(line);
  parts.sourcePath = BeforeBlank(rest);
  parts.destinationPath = AfterBlank(rest);
  return parts;
}

std::string DirectoryPartOf(std::string_view path) {
  return std::string(SplitAtLastSeparator(path).directory);
}

std::string NamePartOf(std::string_view path) {
  return std::string(SplitAtLastSeparator(path).name);
}

std::string DriveTextOf(std::string_view source_path) {
  // Without a separator there is no drive part to wake.
  const auto first = std::find_if(source_path.begin(), source_path.end(), IsDosSeparator);
  return first == source_path.end() ? std::string{} : std::string(source_path.begin(), first);
}

std::string TempNameFor(std::string_view destination_path) {
  std::string name = NamePartOf(destination_path);
  // Blanks at a name's end are not part of it (a DOS ECHO leaves one before the line
  // end); kept, they would split the copy command's destination in two.
  name.erase(TrimTrailingBlanks(name).size());
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".TMP";
}

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return shown;
}

std::string CopyCommandTail(const RequestState& request) {
  return "/C " + request.CopyCommand.Str() + " " + request.SourcePath.Str() + " " +
         request.DestinationDir.Str() + request.TempName.Str() + " > NUL";
}

std::string WakeDriveTail(std::string_view drive_text) {
  return "/C DIR " + std::string(drive_text) + " > NUL";
}

std::string CommentCommandTail(std::string_view comment_command, const RequestState& request) {
  return "/C " + std::string(comment_command) + " " + request.DestinationDir.Str() +
         request.TempName.Str();
}

void ClearRequestFields(RequestState& request) {
  request.CopyCommand.Clear();
  request.SourcePath.Clear();
  request.DestinationPath.Clear();
  request.DestinationDir.Clear();
  request.TempName.Clear();
  request.DestinationName.Clear();
  request.ThirdLine.Clear();
  request.DriveText.Clear();
  request.SourceSizeText.Clear();
  request.OpenAttempts = 0;
  request.failureReason.clear();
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
  if (request.OpenAttempts >= kOpenAttemptsLogged) {
    request.failureReason = "the request file stayed locked";
    LogRequestError(server);
  }
  // Still held by its node: it stays for a later pass.
  if (!request.requestFile.IsOpen()) return;
  // A node writes three short lines; a request of gigabytes, or one endless line, is
  // not read to its end.
  request.requestFile.LimitReading(kRequestBytesRead);

  RefreshClock(server);
  UpdateNowSeconds(server);

  Delivery delivery = Delivery::kDone;
  if (request.requestFile.AtEnd()) {
    // Nothing to copy: no first line. Dropped, as a failed request, not guessed at.
    Failed(server, "the request file has no first line");
  } else {
    ParseRequest(server);
    if (const char* refusal = RequestRefusal(server)) {
      Failed(server, refusal);
    } else {
      std::uint8_t attributes = 0;
      int error = SourceAnswers(request, attributes);
      if (error != dos_error::kNone) {
        // A CD-ROM drive that has spun down answers after a directory listing.
        request.DriveText = DriveTextOf(request.SourcePath);
        ShowAccessingDrive(server, request.DriveText);
        server.commands.RunBuiltIn(WakeDriveTail(request.DriveText));
        error = SourceAnswers(request, attributes);
      }
      // Only an ordinary file can be copied: a directory, FIFO or device would be
      // waited on or read for ever.
      int kind_error = 0;
      if (error == dos_error::kNone &&
          FileKindOf(request.SourcePath, kind_error) != FileKind::kRegular) {
        request.DriveText = DriveTextOf(request.SourcePath);
        request.failureReason =
            std::string("the source is ") + DescribeFileKind(request.SourcePath);
        error = dos_error::kAccessDenied;
      }
      if (error != dos_error::kNone) {
        if (request.failureReason.empty())
          request.failureReason = "the source cannot be read: error " + std::to_string(error);
        LogDriveError(server, error);
      } else {
        delivery = Deliver(server, attributes);
      }
    }
  }

  int error = request.requestFile.Close();
  if (error != dos_error::kNone) throw RunTimeError(error, "closing " + path);
  if (delivery == Delivery::kAbandoned) return;  // served after the restart's clean-up
  error = DeleteFile(path);
  // Gone already (its node took it back, or the directory went): dealt with.
  if (error != dos_error::kNone && error != dos_error::kFileNotFound &&
      error != dos_error::kPathNotFound)
    throw RunTimeError(error, "deleting " + path);
}

void DropStaleRequests(Server& server) {
  DirectorySearch search;
  int found = search.FindFirst(server.config.RequestDir.Str() + std::string(kRequestPattern),
                               dos_attribute::kArchive);
  while (found == dos_error::kNone) {
    const std::string path = server.config.RequestDir.Str() + search.Current().name;
    const int error = DeleteFile(path);
    if (error != dos_error::kNone && error != dos_error::kFileNotFound &&
        error != dos_error::kPathNotFound)
      throw RunTimeError(error, "deleting " + path);
    ClearRequestFields(server.request);
    server.request.RequestName = search.Current().name;
    server.request.failureReason = "a request from before the start is dropped";
    LogRequestError(server);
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

void ParseRequest(Server& server) {
  RequestState& request = server.request;
  std::string line;
  // Lines after the third are not used; the file is deleted unread past them.
  for (std::size_t counter = 1; counter <= kThirdLine && !request.requestFile.AtEnd(); ++counter) {
    request.requestFile.ReadLine(line);
    if (counter == kFirstLine) {
      const RequestLine parts = SplitRequestLine(line);
      request.CopyCommand = parts.copyCommand;
      request.SourcePath = parts.sourcePath;
      request.DestinationPath = parts.destinationPath;
      request.DestinationDir = DirectoryPartOf(parts.destinationPath);
      request.TempName = TempNameFor(parts.destinationPath);
    } else if (counter == kThirdLine) {
      request.ThirdLine = ShownText(line);
    }
  }
}

}  // namespace tarno
