// SPDX-License-Identifier: MIT
// tarnoreq: the request server. It takes no parameters; everything comes from
// TARNOREQ.CFG in the current directory. `tarnoreq --check` reads that file and says
// whether a start would serve.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/console/console_factory.h"
#include "common/console/signals.h"
#include "common/dos/directory_watch.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/information_request.h"
#include "common/system/journal_stream.h"
#include "common/system/multitasker.h"
#include "common/system/release.h"
#include "common/system/run_time_error.h"
#include "common/system/service_notifier.h"
#include "server/configuration_report.h"
#include "server/configured_paths.h"
#include "server/server_loop.h"
#include "server/server_state.h"
#include "server/status_screen.h"
#include "server/sysop_reports.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kDefaultStopSeconds = 90;

// TARNO_STOP_SECONDS: a whole number of seconds, 0 or more; anything else is said and
// the default taken.
int StopSeconds() {
  const char* text = std::getenv("TARNO_STOP_SECONDS");
  if (text == nullptr || *text == '\0') return kDefaultStopSeconds;
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 0 || seconds > 86400) {
    tarno::WriteStreamLine(STDERR_FILENO,
                           std::string("tarnoreq: TARNO_STOP_SECONDS=") + text +
                               " is not a number of seconds (0 to 86400); it is " +
                               std::to_string(kDefaultStopSeconds),
                           tarno::LinePriority::kWarning);
    return kDefaultStopSeconds;
  }
  return static_cast<int>(seconds);
}

const char* const kUsage =
    "Usage: tarnoreq\n"
    "Serves CD-ROM file requests from BBS nodes: LAN?????.REQ files in the request\n"
    "directory are answered by copying the named file under a temporary name and\n"
    "renaming it to the name the node waits for. Runs timed and daily commands and\n"
    "obeys READ and KILL lines in a command file.\n"
    "\n"
    "Settings come from TARNOREQ.CFG in the current directory. ESC or a KILL command\n"
    "ends the server after the pass in hand; SIGTERM or SIGINT (and SIGHUP on a\n"
    "terminal) after the request in hand, whose copy is finished first (for at most\n"
    "TARNO_STOP_SECONDS; a second signal calls the copy off, its request stays). Without\n"
    "a terminal on standard input SIGHUP reads TARNOREQ.CFG again, as READ does.\n"
    "Without a terminal on standard output nothing is drawn and each status and\n"
    "request line goes to standard output.\n"
    "\n"
    "  --check          read TARNOREQ.CFG as a start would, show every path, drive\n"
    "                   and event command and whether each answers, the warnings,\n"
    "                   and whether a server already serves the request directory;\n"
    "                   exit 0 when a start would serve. Creates, changes and locks\n"
    "                   nothing.\n"
    "\n"
    "Environment:\n"
    "  TARNO_DRIVE_<L>  host directory for DOS drive <L>: (e.g. TARNO_DRIVE_E=/srv/cd)\n"
    "  COMSPEC          command interpreter for the event commands (built-in if unset)\n"
    "  TARNO_LOCK_DIR   where servers lock their request directories (/run/tarno)\n"
    "  TARNO_STATE_DIR  where the server notes the copy in hand (/var/lib/tarno)\n"
    "  TARNO_STOP_SECONDS  how long a stop lets the copy in hand run (90)\n"
    "  NOTIFY_SOCKET    set by systemd: readiness, status and watchdog go there\n"
    "\n"
    "  /?, -?, /H, --help  show this text\n"
    "  --version           show the version\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  const std::string version_line = tarno::VersionLine("tarnoreq");
  if (auto code = tarno::AnswerInformationRequest(parameters, parameters.size(), kUsage,
                                                  version_line, std::cout)) {
    return *code;
  }
  if (parameters.size() == 1 && parameters[0] == "--check") {
    const int code = tarno::CheckConfiguration(std::cout);
    std::cout.flush();
    return code;
  }
  if (!parameters.empty()) {
    std::fprintf(stderr,
                 "tarnoreq: takes no parameters (settings are in TARNOREQ.CFG); "
                 "see tarnoreq --help\n");
    return kUsageError;
  }

  tarno::SystemClock clock;
  // Before the console installs its handlers: a stop lets the copy in hand finish and
  // a second one calls it off, a third ends the program at once; a service (no
  // terminal on standard input) takes SIGHUP as READ.
  tarno::SetStopSignalRule(2, isatty(STDIN_FILENO) == 0);
  tarno::SystemdNotifier notifier(clock);
  tarno::ConsoleOptions options;
  options.alternateScreen = true;
  options.finalScreenToStdout = false;
  options.programName = "tarnoreq";
  auto session = tarno::OpenConsole(clock, options);
  tarno::Console& console = session->Get();
  tarno::SystemCommandRunner commands(&console);
  tarno::NoMultitasker multitasker;
  tarno::Server server(console, commands, multitasker);
  server.service = &notifier;
  server.loop.StopSeconds = StopSeconds();
  // Every wait of the server tells a watchdog that it is alive.
  console.SetWhileWaiting([&notifier] { notifier.Alive(); });
  const auto watch = tarno::MakeDirectoryWatch();
  server.watch = watch.get();
  // Lines on standard error would be drawn over by the status screen on the same
  // terminal: they wait until it is given back.
  server.reports.hold = !session->Headless() && isatty(STDERR_FILENO) != 0;
  try {
    const int code = tarno::RunServer(server);
    console.Finish();
    tarno::WriteHeldReports(server);
    return code;
  } catch (const tarno::ProgramHalt& halt) {
    console.Finish();
    tarno::WriteHeldReports(server);
    if (!halt.note.empty()) {
      tarno::WriteStreamLine(
          STDERR_FILENO, "tarnoreq: " + halt.note,
          halt.exitCode != 0 ? tarno::LinePriority::kError : tarno::LinePriority::kPlain);
    }
    return halt.exitCode;
  } catch (const tarno::RunTimeError& error) {
    console.Finish();
    tarno::WriteHeldReports(server);
    // The paths of the configuration are upper-cased DOS text: the report names the
    // file as it is on disc.
    return tarno::ReportRunTimeError(
        "tarnoreq",
        tarno::RunTimeError(error.Number(), tarno::RunTimeErrorWithHostPath(error.What())));
  }
}
