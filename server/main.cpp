// tarnoreq: the request server. It takes no parameters; everything comes from
// TARNOREQ.CFG in the current directory.

#include <cstdio>
#include <cstring>

#include "common/clock.h"
#include "common/command_interpreter.h"
#include "common/console.h"
#include "common/multitasker.h"
#include "common/run_time_error.h"
#include "server/server_loop.h"
#include "server/server_state.h"
#include "server/status_screen.h"

namespace {

constexpr int kUsageError = 2;

void PrintHelp() {
  std::printf(
      "Usage: tarnoreq\n"
      "Serves CD-ROM file requests from BBS nodes: LAN?????.REQ files in the request\n"
      "directory are answered by copying the named file under a temporary name and\n"
      "renaming it to the name the node waits for. Runs timed and daily commands and\n"
      "obeys READ and KILL lines in a command file.\n"
      "\n"
      "Settings come from TARNOREQ.CFG in the current directory. ESC, SIGTERM, SIGINT\n"
      "or SIGHUP end the server after the pass in hand. Without a terminal on standard\n"
      "output nothing is drawn and each status and request line goes to standard output.\n"
      "\n"
      "Environment:\n"
      "  TARNO_DRIVE_<L>  host directory for DOS drive <L>: (e.g. TARNO_DRIVE_E=/srv/cd)\n"
      "  COMSPEC          command interpreter for the event commands (built-in if unset)\n"
      "\n"
      "  --help     show this text\n"
      "  --version  show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0) {
      PrintHelp();
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::printf("tarnoreq %s\n", tarno::ServerVersionText());
      return 0;
    }
    std::fprintf(stderr,
                 "tarnoreq: takes no parameters (settings are in TARNOREQ.CFG); "
                 "see tarnoreq --help\n");
    return kUsageError;
  }

  tarno::SystemClock clock;
  tarno::ConsoleOptions options;
  options.alternateScreen = true;
  options.finalScreenToStdout = false;
  options.programName = "tarnoreq";
  auto session = tarno::OpenConsole(clock, options);
  tarno::Console& console = session->Get();
  tarno::SystemCommandRunner commands(&console);
  tarno::NoMultitasker multitasker;
  tarno::Server server(console, commands, multitasker);
  try {
    const int code = tarno::RunServer(server);
    console.Finish();
    return code;
  } catch (const tarno::ServerHalt& halt) {
    console.Finish();  // the halt has written its message to standard error
    return halt.exitCode;
  } catch (const tarno::RunTimeError& error) {
    console.Finish();
    return tarno::ReportRunTimeError("tarnoreq", error);
  }
}
