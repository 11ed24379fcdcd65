// SPDX-License-Identifier: MIT
#include "server/status_screen.h"

#include <string>

#include "common/console/colours.h"
#include "common/console/title_row.h"
#include "common/system/release.h"
#include "common/text/code_page_437.h"
#include "server/log_windows.h"
#include "server/stalls.h"

namespace tarno {

namespace {

constexpr int kStatusColumn = 2;
constexpr int kStatusRow = 3;

constexpr std::string_view kPressText = "  * Press ";
constexpr std::string_view kEscText = "ESC ";
constexpr std::string_view kRequestDirText = "  * Request Directory ";
constexpr std::string_view kNotFoundText = " Not Found! *";

// Headless, each status goes to the journal as one line. The idle status comes back
// on every pass; it is noted once after each other status so the journal stays short.
void NoteStatus(Server& server, const std::string& text, bool idle) {
  if (idle && server.IdleStatusNoted) return;
  server.console.Note(text);
  server.IdleStatusNoted = idle;
}

// What the service manager shows: the status without its stars, in UTF-8.
void TellStatus(Server& server, std::string_view leading, std::string_view variable,
                std::string_view trailing) {
  std::string text(leading);
  text.append(Cp437ToUtf8(variable)).append(trailing);
  std::string plain;
  for (const char c : text)
    if (c != '*' && (c != ' ' || (!plain.empty() && plain.back() != ' '))) plain += c;
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  server.service->Status(plain);
}

// "  * Press " in green, "ESC " in yellow: how the idle and the waiting status begin.
void WritePressEsc(Console& console) {
  console.TextColor(kGreen);
  console.GotoXY(kStatusColumn, kStatusRow);
  console.Write(kPressText);
  console.TextColor(kYellow);
  console.Write(kEscText);
  console.TextColor(kGreen);
}

enum class RowClear { kClear, kKeep };
enum class Bell { kNone, kRing };

// Row 3: leading text in green, the variable text in yellow, the trailing text in
// green, the bell for the retrying statuses, then a line end.
void ShowStatus(Server& server, std::string_view leading, std::string_view variable,
                std::string_view trailing, RowClear clear, Bell bell) {
  Console& console = server.console;
  console.TextColor(kGreen);
  console.GotoXY(kStatusColumn, kStatusRow);
  if (clear == RowClear::kClear) {
    console.ClrEol();
    console.GotoXY(kStatusColumn, kStatusRow);
  }
  console.Write(leading);
  console.TextColor(kYellow);
  console.Write(variable);
  console.TextColor(kGreen);
  console.Write(trailing);
  if (bell == Bell::kRing) console.Write('\a');
  console.WriteLine();
  std::string text(leading);
  text.append(variable).append(trailing);
  TellStatus(server, leading, variable, trailing);
  // A retrying status comes back every second: the journal has it once a wait.
  if (bell == Bell::kRing) {
    if (server.stall.busyNoted) return;
    server.stall.busyNoted = true;
  }
  NoteStatus(server, text, false);
}

}  // namespace

void DrawServerTitle(Server& server) {
  DrawTitleRow(server.console, "   TARNOREQ " + ReleaseText(), kYellow);
}

void DrawServerScreen(Server& server) {
  DrawServerTitle(server);
  DrawLogFrames(server);
  ShowEventSettings(server);
  // The idle status; the row is not cleared: whatever stood there (the busy status
  // of the configuration, or the waiting status) is as long or longer and starts the same.
  Console& console = server.console;
  WritePressEsc(console);
  console.Write("to Terminate * ");
  console.WriteLine();
  // The screen keeps the blank after the star; the journal line ends at the star.
  NoteStatus(server, "  * Press ESC to Terminate *", true);
}

void ShowScanStatus(Server& server) {
  Console& console = server.console;
  if (server.paths.RequestDirMissing) {
    const std::string dir = server.config.RequestDir.Str();
    console.TextColor(kGreen);
    console.GotoXY(kStatusColumn, kStatusRow);
    console.ClrEol();
    console.Write(kRequestDirText);
    console.TextColor(kYellow);
    console.Write(dir);
    console.TextColor(kGreen);
    console.Write(kNotFoundText);
    console.WriteLine();
    TellStatus(server, "waiting for the request directory ", dir, " to be made");
    return;
  }
  console.TextColor(kGreen);
  console.GotoXY(kStatusColumn, kStatusRow);
  console.ClrEol();
  WritePressEsc(console);
  constexpr std::string_view kScanText = "to Terminate *    Last Request Scan on: ";
  console.Write(kScanText);
  console.TextColor(kYellow);
  const std::string when = server.clock.DateText.Str() + " @ " + server.clock.ClockText.Str();
  console.Write(when);
  console.WriteLine();
  std::string text(kPressText);
  text.append(kEscText).append(kScanText).append(when);
  NoteStatus(server, text, true);
  server.service->Status("waiting for requests");
}

void ShowAccessingDrive(Server& server, std::string_view drive) {
  ShowStatus(server, "  * Accessing ", drive, " Drive *", RowClear::kClear, Bell::kNone);
}

void ShowWaitingForTransfer(Server& server, std::string_view name) {
  ShowStatus(server, "  * Waiting for ", name, " File Transfer *", RowClear::kClear, Bell::kNone);
}

void ShowProcessingRequest(Server& server, std::string_view requestName) {
  ShowStatus(server, "  * Processing ", requestName, " Request Now! *", RowClear::kClear,
             Bell::kNone);
}

void ShowRequestDirMissing(Server& server, std::string_view dir) {
  ShowStatus(server, kRequestDirText, dir, kNotFoundText, RowClear::kClear, Bell::kNone);
}

void ClearStatusRow(Server& server) {
  server.console.GotoXY(kStatusColumn, kStatusRow);
  server.console.ClrEol();
}

void ShowLogBusy(Server& server, std::string_view logBaseName) {
  ShowStatus(server, "  * File ", logBaseName, " busy in Directory! *", RowClear::kKeep,
             Bell::kRing);
}

void ShowConfigurationBusy(Server& server) {
  ShowStatus(server, "  * File ", "TARNOREQ.CFG", " busy! *", RowClear::kKeep, Bell::kRing);
}

void RetryEverySecond(Server& server, std::string_view what, const std::function<void()>& show_busy,
                      const std::function<bool()>& attempt) {
  ClearStatusRow(server);
  BeginStall(server, what);
  server.stall.busyNoted = false;
  do {
    server.console.Pause(1000);
    show_busy();
    StallGoesOn(server);
  } while (!attempt());
  EndStall(server);
}

void RedrawAfterCommand(Server& server) {
  server.console.ClrScr();
  DrawServerScreen(server);
  RedisplayActivityLines(server);
}

}  // namespace tarno
