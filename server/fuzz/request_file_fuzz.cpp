// SPDX-License-Identifier: MIT
// Fuzz target: a request file from a BBS node. The input is the file LAN00001.REQ;
// it is opened as the server opens it and parsed into the request fields, and the
// command tails built from them are checked. For a request that is not refused: no
// NUL (nor other control character) reaches a path, the temporary never resolves to
// the destination, and its exclusive create never opens a file that exists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/dos/create_new_file.h"
#include "common/dos/file_services.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/recording_command_runner.h"
#include "common/testing/scripted_keys.h"
#include "server/request_handling.h"
#include "server/server_state.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WorkDirectory() + "/LAN00001.REQ";
  fuzz::WriteBytes(path, fuzz::AsText(data, size));

  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  RecordingCommandRunner commands;
  NoMultitasker multitasker;
  Server server(console, commands, multitasker);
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
  const std::string copy = CopyCommandTail(request);
  TARNO_FUZZ_CHECK(copy.rfind("/C ", 0) == 0);
  TARNO_FUZZ_CHECK(copy.size() >= 6 && copy.compare(copy.size() - 6, 6, " > NUL") == 0);
  TARNO_FUZZ_CHECK(WakeDriveTail(drive) == "/C DIR " + drive + " > NUL");
  TARNO_FUZZ_CHECK(CommentCommandTail("ZIPNOTE", request).rfind("/C ZIPNOTE ", 0) == 0);

  if (RequestRefusal(server) != nullptr) return 0;
  const std::string temporary = request.DestinationDir.Str() + request.TempName.Str();
  for (std::string_view used :
       {request.SourcePath.View(), request.DestinationPath.View(), std::string_view(temporary)})
    TARNO_FUZZ_CHECK(!HasControlCharacter(used));
  const std::string host_temporary = HostPathOf(temporary);
  TARNO_FUZZ_CHECK(host_temporary.empty() || host_temporary != HostPathOf(destination));

  // The temporary's name in the work directory, standing there already: the exclusive
  // create refuses it and leaves its bytes; once it is gone the create makes it.
  if (request.TempName.View().size() > 200) return 0;  // past a host name's length
  const std::string beside = fuzz::WorkDirectory() + "/" + request.TempName.Str();
  fuzz::WriteBytes(beside, "kept");
  FileIdentity made;
  TARNO_FUZZ_CHECK(CreateNewFile(beside, made) == 80 && !made.known);
  TARNO_FUZZ_CHECK(fuzz::ReadBytes(beside) == "kept");
  TARNO_FUZZ_CHECK(DeleteFile(beside) == 0);
  if (CreateNewFile(beside, made) == 0) {
    FileIdentity now;
    TARNO_FUZZ_CHECK(OrdinaryFileIdentity(beside, now) == 0 && now == made);
    TARNO_FUZZ_CHECK(DeleteFile(beside) == 0);
  }
  return 0;
}
