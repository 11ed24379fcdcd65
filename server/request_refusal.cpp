// SPDX-License-Identifier: MIT
#include "server/request_refusal.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos/create_new_file.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_reach.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "server/server_files.h"

namespace tarno {

namespace {

// Line 1 is data: a control character (a NUL, a tab, an escape, a DEL) in it would cut
// a host path short, split an argument or reach a terminal.
bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

bool LineOneHoldsControlCharacter(const RequestState& request) {
  return HoldsControlCharacter(request.CopyCommand) || HoldsControlCharacter(request.SourcePath) ||
         HoldsControlCharacter(request.DestinationPath);
}

// The directory a path part stands for ("" is the current one): its identity, or an
// unknown one when the look-up fails.
FileIdentity DirectoryIdentity(std::string_view directory) {
  FileIdentity identity;
  FileIdentityOf(directory.empty() ? std::string_view(".") : directory, identity);
  return identity;
}

// The destination is in the directory of `own` under own's name (in any case). A
// look-up that fails counts as the same directory: a check that cannot be made refuses.
bool NamesSameEntry(const FileIdentity& directory, std::string_view name, std::string_view own) {
  const DosPathParts parts = SplitAtLastSeparator(own);
  if (!EqualsIgnoringAsciiCase(name, TrimTrailingBlanks(parts.name))) return false;
  const FileIdentity own_directory = DirectoryIdentity(parts.directory);
  return !directory.known || !own_directory.known || directory == own_directory;
}

// A request that writes a request would loop.
bool NamesRequestDirectoryFile(const Server& server, const FileIdentity& directory,
                               std::string_view name) {
  if (!WildcardMatch(kRequestPattern, name)) return false;
  const FileIdentity requests = DirectoryIdentity(server.config.RequestDir.View());
  return !directory.known || !requests.known || directory == requests;
}

// A delivery under the name of a file the server itself reads or writes would let a
// node hand it commands (the command file, or a .CHK that blocks them), forge log
// lines into a log that was rotated away, or stand in for its configuration.
bool NamesServerFile(const Server& server, const FileIdentity& directory, std::string_view name) {
  if (NamesSameEntry(directory, name, kConfigurationFileName)) return true;
  if (server.config.CommandFileOn) {
    const std::string base = server.config.CommandFileBase.Str();
    if (NamesSameEntry(directory, name, base + ".SVY") ||
        NamesSameEntry(directory, name, base + ".CHK"))
      return true;
  }
  return server.log.LoggingOn && NamesSameEntry(directory, name, server.log.LogPath.View());
}

// The temporary and the destination are one host file under two spellings.
bool TemporaryIsTheDestination(const RequestState& request) {
  const std::string host_temporary =
      HostPathOf(request.DestinationDir.Str() + request.TempName.Str());
  return !host_temporary.empty() && host_temporary == HostPathOf(request.DestinationPath);
}

// The comment command gets the temporary as one argument: a blank or a tab would split
// it, "<", ">" or "|" would be read as a redirection, a leading "-" as an option.
bool ReachesCommentWhole(std::string_view temp_name) {
  return temp_name.find_first_of(" \t<>|") == std::string_view::npos && !temp_name.starts_with('-');
}

std::string DestinationName(const RequestState& request) {
  return std::string(TrimTrailingBlanks(NamePartOf(request.DestinationPath)));
}

}  // namespace

const char* RequestRefusal(const Server& server) {
  const RequestState& request = server.request;
  if (LineOneHoldsControlCharacter(request)) return "line 1 holds a control character";
  // The copy is the built-in COPY and nothing else: no program a node names is started.
  if (!EqualsIgnoringAsciiCase(request.CopyCommand, "COPY")) return "the copy word is not COPY";
  // Blanks at the end are no part of the name the file gets.
  const std::string name = DestinationName(request);
  // "." and ".." are the directories themselves: no file could be delivered there.
  if (name.empty() || name == "." || name == "..") return "the destination names no file";
  // The temporary must never be the destination itself, in any letter case.
  if (EqualsIgnoringAsciiCase(name, request.TempName)) return "the destination is a temporary name";
  if (TemporaryIsTheDestination(request)) return "the temporary is the destination";
  // Only the mapped drives are served, unless the sysop opened the host.
  if (!server.config.HostOn) {
    // An empty source reaches nothing: its attribute read fails, as DOS had it.
    if (!request.SourcePath.Empty() && DriveLetterOf(request.SourcePath) == 0)
      return kSourceNotOnDriveReason;
    if (DriveLetterOf(request.DestinationPath) == 0) return kDestinationNotOnDriveReason;
    // Checked again on the directory the temporary is made in: this look by path only
    // spares a create outside the drive.
    if (PathWithinDrive(request.DestinationDir) == dos_error::kAccessDenied)
      return kDestinationLeavesDriveReason;
  }
  if (server.config.CommentOn && !ReachesCommentWhole(request.TempName))
    return "the temporary cannot reach the comment command whole (a blank, <, >, | or a "
           "leading -)";
  if (const char* refusal =
          DestinationDirectoryRefusal(server, DirectoryIdentity(request.DestinationDir)))
    return refusal;
  return nullptr;
}

const char* DestinationDirectoryRefusal(const Server& server, const FileIdentity& directory) {
  const std::string name = DestinationName(server.request);
  if (NamesRequestDirectoryFile(server, directory, name))
    return "the destination is in the request directory";
  if (NamesServerFile(server, directory, name)) return "the destination is a file of the server";
  return nullptr;
}

const char* TemporaryDirectoryRefusal(const Server& server, int directory_fd) {
  const RequestState& request = server.request;
  if (!server.config.HostOn &&
      !DescriptorWithinDrive(DriveLetterOf(request.DestinationPath), directory_fd))
    return kDestinationLeavesDriveReason;
  struct stat st;
  FileIdentity directory;
  if (fstat(directory_fd, &st) == 0)
    directory = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                 true};
  return DestinationDirectoryRefusal(server, directory);
}

}  // namespace tarno
