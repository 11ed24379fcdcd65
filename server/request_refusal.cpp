// SPDX-License-Identifier: MIT
#include "server/request_refusal.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "common/dos/create_new_file.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_path.h"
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

// The directory a path part stands for ("" is the current one).
int DirectoryIdentity(std::string_view directory, FileIdentity& identity) {
  return FileIdentityOf(directory.empty() ? std::string_view(".") : directory, identity);
}

bool SameDirectory(std::string_view a, std::string_view b) {
  FileIdentity first, second;
  return DirectoryIdentity(a, first) == dos_error::kNone &&
         DirectoryIdentity(b, second) == dos_error::kNone && first == second;
}

// True when directory + name and the path `own` name the same entry: the same
// directory (links followed, so any spelling of it) and the same name in any case.
bool NamesSameEntry(std::string_view directory, std::string_view name, std::string_view own) {
  const DosPathParts parts = SplitAtLastSeparator(own);
  return EqualsIgnoringAsciiCase(name, TrimTrailingBlanks(parts.name)) &&
         SameDirectory(directory, parts.directory);
}

// A request that writes a request would loop; the note of the temporaries is the
// server's own.
bool NamesRequestDirectoryFile(const Server& server, std::string_view name) {
  return (WildcardMatch(kRequestPattern, name) ||
          EqualsIgnoringAsciiCase(name, kTempJournalName)) &&
         SameDirectory(server.request.DestinationDir.View(), server.config.RequestDir.View());
}

// A delivery under the name of a file the server itself reads or writes would let a
// node hand it commands (the command file, or a .CHK that blocks them), forge log
// lines into a log that was rotated away, or stand in for its configuration.
bool NamesServerFile(const Server& server, std::string_view name) {
  const std::string_view directory = server.request.DestinationDir.View();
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

}  // namespace

const char* RequestRefusal(const Server& server) {
  const RequestState& request = server.request;
  if (LineOneHoldsControlCharacter(request)) return "line 1 holds a control character";
  // The copy is the built-in COPY and nothing else: no program a node names is started.
  if (!EqualsIgnoringAsciiCase(request.CopyCommand, "COPY")) return "the copy word is not COPY";
  // Blanks at the end are no part of the name the file gets.
  const std::string name(TrimTrailingBlanks(NamePartOf(request.DestinationPath)));
  // "." and ".." are the directories themselves: no file could be delivered there.
  if (name.empty() || name == "." || name == "..") return "the destination names no file";
  // The temporary must never be the destination itself, in any letter case.
  if (EqualsIgnoringAsciiCase(name, request.TempName)) return "the destination is a temporary name";
  if (TemporaryIsTheDestination(request)) return "the temporary is the destination";
  if (NamesRequestDirectoryFile(server, name)) return "the destination is in the request directory";
  if (NamesServerFile(server, name)) return "the destination is a file of the server";
  return nullptr;
}

}  // namespace tarno
