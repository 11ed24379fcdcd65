// SPDX-License-Identifier: MIT
// Fuzz target: a request file from a BBS node. The input is the file LAN00001.REQ of
// a private request directory (the current directory); it is opened as the server
// opens it and parsed into the request fields, then handled as the server handles it
// when its destination lies in that directory. For a request that is not refused:
// no NUL (nor other control character) reaches a path, the temporary never resolves
// to the destination, and its exclusive create never opens a file that exists; the
// wake-up DIR gets the drive as its one argument and sends its output to NUL, the
// comment command gets the temporary as its one argument, and the only copy asked
// for is the built-in COPY of the source into the temporary it made, after which
// neither the temporary nor its note is left.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/dos/create_new_file.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_reach.h"
#include "common/dos/file_services.h"
#include "common/dos/host_names.h"
#include "common/shell/command_interpreter.h"
#include "common/shell/command_line.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/recording_command_runner.h"
#include "common/testing/scripted_keys.h"
#include "server/delivery.h"
#include "server/request_handling.h"
#include "server/request_line.h"
#include "server/request_refusal.h"
#include "server/server_files.h"
#include "server/server_state.h"
#include "server/written_files.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

bool HasSeparator(std::string_view text) {
  return text.find_first_of("\\/") != std::string_view::npos;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) return true;
  return false;
}

// Anything at all under the name in the current directory, a link too.
bool Present(const std::string& name) {
  std::error_code error;
  return std::filesystem::symlink_status(name, error).type() !=
         std::filesystem::file_type::not_found;
}

// The tail as the built-in interpreter reads it: this command word, these arguments,
// and output to NUL or not redirected.
bool ReadsAs(std::string_view tail, std::string_view word,
             const std::vector<std::string>& arguments, bool to_nul) {
  const CommandLine line = ParseCommandTail(tail);
  return line.word == word && line.arguments == arguments && !line.appendOutput &&
         (to_nul ? IsNullDevice(line.redirectTarget) : line.redirectTarget.empty());
}

// The request handled as the server handles it (with HOST ON). Only a destination in
// the request directory is delivered: the copy is recorded, not run, and the
// temporary renamed in place of the file.
void CheckHandled(Server& server, RecordingCommandRunner& commands, FakeClock& clock) {
  const RequestState& request = server.request;
  const std::string source = request.SourcePath.Str();
  const std::string temporary = request.DestinationDir.Str() + request.TempName.Str();
  const std::string destination = request.DestinationPath.Str();
  commands.Clear();
  server.request.RequestName = "LAN00001.REQ";
  HandleRequest(server);
  // A request not written whole is read once it has stayed as it is for a while.
  if (Present("LAN00001.REQ")) {
    TARNO_FUZZ_CHECK(commands.Asked().empty());
    clock.Advance(kSettleMilliseconds);
    HandleRequest(server);
  }
  const AskedCommand wake = AskedCommand::BuiltIn(WakeDriveTail(DriveTextOf(source)));
  const AskedCommand copy = AskedCommand::Copy(source, temporary, true, !server.config.HostOn);
  // At most the wake-up DIR of the source's drive, then at most the one COPY.
  const std::vector<AskedCommand>& asked = commands.Asked();
  std::size_t at = 0;
  if (at < asked.size() && asked[at] == wake) ++at;
  if (at < asked.size() && asked[at] == copy) ++at;
  TARNO_FUZZ_CHECK(at == asked.size());
  FileIdentity left;
  TARNO_FUZZ_CHECK(OrdinaryFileIdentity(temporary, left) != 0);
  TARNO_FUZZ_CHECK(!Present("LAN00001.REQ"));
  DeleteFile(destination);  // an empty file, if the hand-over made one
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool in_work_directory = [] {
    TARNO_FUZZ_CHECK(chdir(fuzz::WorkDirectory().c_str()) == 0);
    return true;
  }();
  (void)in_work_directory;
  const std::string path = fuzz::WorkDirectory() + "/LAN00001.REQ";
  fuzz::WriteBytes(path, fuzz::AsText(data, size));
  // A source that answers, for the requests that name it.
  fuzz::WriteBytes(fuzz::WorkDirectory() + "/GAME.ZIP", "the game\r\n");

  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  RecordingCommandRunner commands;
  NoMultitasker multitasker;
  Server server(console, commands, multitasker);
  server.config.RequestDir = fuzz::WorkDirectory() + "/";
  RequestState& request = server.request;

  ClearRequestFields(request);
  TARNO_FUZZ_CHECK(request.requestFile.OpenRead(path) == 0);
  ParseRequest(server);
  TARNO_FUZZ_CHECK(request.requestFile.Close() == 0);

  const std::string destination = request.DestinationPath.Str();
  TARNO_FUZZ_CHECK(request.DestinationDir.View() == DirectoryPartOf(destination));
  TARNO_FUZZ_CHECK(DirectoryPartOf(destination) + NamePartOf(destination) == destination);
  TARNO_FUZZ_CHECK(!HasSeparator(NamePartOf(destination)));
  TARNO_FUZZ_CHECK(!HasSeparator(request.TempName.View()));
  TARNO_FUZZ_CHECK(request.CopyCommand.View().find(' ') == std::string_view::npos);
  TARNO_FUZZ_CHECK(request.SourcePath.View().find(' ') == std::string_view::npos);
  const std::string drive = DriveTextOf(request.SourcePath.View());
  TARNO_FUZZ_CHECK(!HasSeparator(drive));

  // Without HOST ON a request reaches the mapped drives alone: one that is served has
  // a drive in its destination, and in its source unless it has none at all.
  if (RequestRefusal(server) == nullptr) {
    TARNO_FUZZ_CHECK(DriveLetterOf(request.DestinationPath) != 0);
    TARNO_FUZZ_CHECK(request.SourcePath.Empty() || DriveLetterOf(request.SourcePath) != 0);
  }
  // The rest as with HOST ON, where the work directory's relative names are served.
  server.config.HostOn = true;
  if (RequestRefusal(server) != nullptr) return 0;
  const std::string temporary = request.DestinationDir.Str() + request.TempName.Str();
  for (std::string_view used :
       {request.SourcePath.View(), request.DestinationPath.View(), std::string_view(temporary)})
    TARNO_FUZZ_CHECK(!HasControlCharacter(used));
  const std::string host_temporary = HostPathOf(temporary);
  TARNO_FUZZ_CHECK(host_temporary.empty() || host_temporary != HostPathOf(destination));

  TARNO_FUZZ_CHECK(ReadsAs(WakeDriveTail(drive), "DIR",
                           drive.empty() ? std::vector<std::string>{} : std::vector{drive}, true));
  // With CMNT set, a request is served only when its temporary reaches the comment
  // command as one argument, "./" and its name, which is no option.
  server.config.CommentOn = true;
  if (RequestRefusal(server) == nullptr) {
    const std::string name = request.TempName.Str();
    TARNO_FUZZ_CHECK(ReadsAs(CommentCommandTail("ZIPNOTE", name), "ZIPNOTE", {"./" + name}, false));
  }
  server.config.CommentOn = false;

  // The temporary's name in the work directory, standing there already: the exclusive
  // create refuses it and leaves its bytes; once it is gone the create makes it. The
  // file standing there has the host spelling of the name (bytes above 127 as UTF-8),
  // as the layer gives a file it creates.
  const std::string host_name = Cp437ToHostName(request.TempName.View());
  if (host_name.size() > 200) return 0;  // past a host name's length
  const std::string beside = fuzz::WorkDirectory() + "/" + request.TempName.Str();
  const std::string host_beside = fuzz::WorkDirectory() + "/" + host_name;
  fuzz::WriteBytes(host_beside, "kept");
  FileIdentity made;
  TARNO_FUZZ_CHECK(CreateNewFile(beside, made) == 80 && !made.known);
  TARNO_FUZZ_CHECK(fuzz::ReadBytes(host_beside) == "kept");
  TARNO_FUZZ_CHECK(DeleteFile(beside) == 0);
  if (CreateNewFile(beside, made) == 0) {
    FileIdentity now;
    TARNO_FUZZ_CHECK(OrdinaryFileIdentity(beside, now) == 0 && now == made);
    TARNO_FUZZ_CHECK(DeleteFile(beside) == 0);
  }

  if (request.DestinationDir.Empty()) CheckHandled(server, commands, clock);
  return 0;
}
