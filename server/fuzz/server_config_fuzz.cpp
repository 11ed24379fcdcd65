// SPDX-License-Identifier: MIT
// Fuzz target: the server configuration TARNOREQ.CFG. Each line goes through the
// per-line preparation; then the whole input is read as the configuration at start-up
// (the read opens no file: a LOGS line is only named), and the events it configures are
// armed and run at a few times of day with a recording command runner.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/recording_command_runner.h"
#include "common/testing/scripted_keys.h"
#include "server/events.h"
#include "server/server_config.h"
#include "server/server_state.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

void CheckPreparedLine(std::string_view raw) {
  const ConfigLine line = PrepareConfigLine(raw);
  const std::string& text = line.text;
  TARNO_FUZZ_CHECK(text.size() <= 255);
  for (char c : text) TARNO_FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
  TARNO_FUZZ_CHECK(text.empty() || text.front() != ' ');
  TARNO_FUZZ_CHECK(line.keyword.find(' ') == std::string::npos);
  if (!line.keyword.empty()) TARNO_FUZZ_CHECK(text == line.keyword + " " + line.value);
  (void)ConfigNumber(line.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  for (std::string_view line : fuzz::SplitAtNewlines(text)) CheckPreparedLine(line);

  static const bool in_work_directory = [] {
    TARNO_FUZZ_CHECK(chdir(fuzz::WorkDirectory().c_str()) == 0);
    return true;
  }();
  (void)in_work_directory;
  fuzz::WriteBytes(fuzz::WorkDirectory() + "/TARNOREQ.CFG", text);

  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  RecordingCommandRunner commands;
  NoMultitasker multitasker;
  Server server(console, commands, multitasker);
  const ConfigurationRead read = ReadConfiguration(server);
  TARNO_FUZZ_CHECK(!server.loop.Rereading);
  for (const std::string& log : read.logs) TARNO_FUZZ_CHECK(log.size() <= 255);
  TARNO_FUZZ_CHECK(!server.log.LoggingOn);
  const ServerConfig& config = server.config;
  TARNO_FUZZ_CHECK(config.RequestDir.Empty() || config.RequestDir.View().back() == '\\');
  TARNO_FUZZ_CHECK(config.PathSetting.Empty() || config.PathSetting.View().back() == '\\');

  // A day of passes: start-up at 00:00:00, then a few times of day.
  server.clock.NowSeconds = 0;
  ArmEventsAtStartUp(server);
  for (const std::int32_t now : {0, 59, 3600, 9000, 86399}) {
    server.clock.NowSeconds = now;
    RunEvents(server);
  }
  StartNewDay(server);
  RunEvents(server);
  // Only the sysop's event commands run, each through the command processor.
  for (const AskedCommand& asked : commands.Asked()) {
    TARNO_FUZZ_CHECK(asked.way == AskedCommand::Way::kCommandProcessor);
    TARNO_FUZZ_CHECK(asked.tail.rfind("/C ", 0) == 0);
  }
  return 0;
}
