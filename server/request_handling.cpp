#include "server/request_handling.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/blanks.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/configured_paths.h"
#include "server/desqview.h"
#include "server/status_screen.h"

namespace tarno {

namespace {

constexpr std::string_view kRequestPattern = "LAN?????.REQ";
constexpr int kOpenAttemptsLogged = 10;
constexpr std::size_t kFirstLine = 1;
constexpr std::size_t kThirdLine = 3;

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

// The copy under TempName beside the destination, the optional post-processing, and
// the rename to the name the node waits for. A destination that exists is kept: the
// new copy is deleted instead.
void Deliver(Server& server, std::uint8_t source_attributes) {
  RequestState& request = server.request;
  request.DestinationName = NamePartOf(request.DestinationPath);
  ShowWaitingForTransfer(server, request.DestinationName);
  if (server.desqview.DesqviewPresent) DvBeginCritical(server);

  LookUpSourceSize(request, source_attributes);

  // Request text reaches only the built-in interpreter, never a shell.
  server.commands.RunBuiltIn(CopyCommandTail(request));
  const std::string temporary = request.DestinationDir.Str() + request.TempName.Str();
  if (server.config.CommentOn) {
    server.console.ClrScr();
    if (PassesAsOneArgument(temporary))
      server.commands.RunBuiltIn(CommentCommandTail(server.config.CommentCommand, request));
    RedrawAfterCommand(server);
  }

  if (RenameFile(temporary, request.DestinationPath) == dos_error::kAccessDenied) {
    // The destination exists: the node keeps its file and the new copy goes. The
    // loop ends once the temporary file is gone, whoever removed it.
    int error;
    do {
      server.console.Pause(10);
      error = DeleteFile(temporary);
    } while (error != dos_error::kNone && error != dos_error::kFileNotFound &&
             error != dos_error::kPathNotFound);
  }

  if (server.desqview.DesqviewPresent) DvEndCritical(server);
  RefreshClock(server);
  if (server.log.LoggingOn) LogRequestLine(server);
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
}

void ScanRequests(Server& server) {
  DirectorySearch search;
  int found = search.FindFirst(RequestDirectory(server) + std::string(kRequestPattern),
                               dos_attribute::kArchive);
  while (found == dos_error::kNone) {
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
  if (request.requestFile.OpenRead(path) != dos_error::kNone) OpenRequestWithRetry(server);
  if (request.OpenAttempts >= kOpenAttemptsLogged && server.log.LoggingOn) LogRequestError(server);
  // Still held by its node: it stays for a later pass.
  if (!request.requestFile.IsOpen()) return;

  RefreshClock(server);
  UpdateNowSeconds(server);

  if (request.requestFile.AtEnd()) {
    // Nothing to copy: no first line. Dropped, as a failed request, not guessed at.
    if (server.log.LoggingOn) LogRequestError(server);
  } else {
    ParseRequest(server);
    std::uint8_t attributes = 0;
    int error = SourceAnswers(request, attributes);
    if (error != dos_error::kNone) {
      // A CD-ROM drive that has spun down answers after a directory listing.
      request.DriveText = DriveTextOf(request.SourcePath);
      ShowAccessingDrive(server, request.DriveText);
      server.commands.RunBuiltIn(WakeDriveTail(request.DriveText));
      error = SourceAnswers(request, attributes);
    }
    if (error != dos_error::kNone) {
      if (server.log.LoggingOn) LogDriveError(server, error);
    } else {
      Deliver(server, attributes);
    }
  }

  int error = request.requestFile.Close();
  if (error != dos_error::kNone) throw RunTimeError(error, "closing " + path);
  error = DeleteFile(path);
  if (error != dos_error::kNone) throw RunTimeError(error, "deleting " + path);
}

void OpenRequestWithRetry(Server& server) {
  RequestState& request = server.request;
  const std::string path = RequestFilePath(server);
  request.OpenAttempts = 0;
  ShowProcessingRequest(server, request.RequestName);
  int error;
  do {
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
      request.ThirdLine = line;
    }
  }
}

}  // namespace tarno
