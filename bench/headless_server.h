// SPDX-License-Identifier: MIT
#pragma once
// A server over a console that draws nothing, for the benchmarks that time its passes:
// requests in C:\REQUESTS\, the activity log C:\LOGS\ACTIVITY.LOG opened as a start
// opens it (drives C: and E: are the benchmark's to map).

#include "common/console/console.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/scripted_keys.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/server_state.h"

namespace tarno::bench {

struct HeadlessServer {
  HeadlessServer() {
    server.config.RequestDir = "C:\\REQUESTS\\";
    RefreshClock(server);
    UpdateNowSeconds(server);
    OpenLogFile(server, "C:\\LOGS\\ACTIVITY.LOG");
    CloseLog(server);
  }
  HeadlessServer(const HeadlessServer&) = delete;
  HeadlessServer& operator=(const HeadlessServer&) = delete;

  SystemClock clock;
  ScriptedKeyboard keys;
  ConsoleBackend backend;  // draws nothing
  Console console{backend, keys, clock};
  SystemCommandRunner runner{&console};
  NoMultitasker multitasker;
  // A fresh server: its drives, and with them every directory's index, start empty.
  Server server{console, runner, multitasker};
};

}  // namespace tarno::bench
