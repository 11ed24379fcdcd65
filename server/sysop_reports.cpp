// SPDX-License-Identifier: MIT
#include "server/sysop_reports.h"

#include <unistd.h>

#include <string>

#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// The prefix goes on before the hold is tested, so a held line later reads the same as one written
// at once.
void Report(Server& server, LinePriority priority, std::string_view text) {
  std::string line = "tarnoreq: ";
  line += text;
  if (server.reports.hold) {
    server.reports.held.push_back({priority, std::move(line)});
    // The line has been moved into the queue and must not reach the write below.
    return;
  }
  WriteStreamLine(STDERR_FILENO, line, priority);
}

}  // namespace

void ReportError(Server& server, std::string_view text) {
  Report(server, LinePriority::kError, text);
}

void ReportWarning(Server& server, std::string_view text) {
  Report(server, LinePriority::kWarning, text);
}

void ReportNotice(Server& server, std::string_view text) {
  Report(server, LinePriority::kPlain, text);
}

// Writes the held lines oldest first, each with its own priority; later reports then go straight
// to standard error.
void WriteHeldReports(Server& server) {
  for (const HeldReport& report : server.reports.held)
    WriteStreamLine(STDERR_FILENO, report.line, report.priority);
  // Without this, a second hold would write the same lines again.
  server.reports.held.clear();
  server.reports.hold = false;
}

}  // namespace tarno
