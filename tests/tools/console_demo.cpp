// SPDX-License-Identifier: MIT
// Draws a screen with the 16 colours and the box characters through the real console,
// reads one line on a prompt row and ends; the real-terminal tests drive it in tmux.
//   console_demo [--alternate] [--pid-file PATH]
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/console/console.h"
#include "common/console/console_factory.h"
#include "common/system/clock.h"

using namespace tarno;

int main(int argc, char** argv) {
  ConsoleOptions options;
  options.programName = "console_demo";
  options.finalScreenToStdout = true;
  const char* pid_file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--alternate") == 0) options.alternateScreen = true;
    if (std::strcmp(argv[i], "--pid-file") == 0 && i + 1 < argc) pid_file = argv[++i];
  }
  if (pid_file != nullptr) {
    if (FILE* f = std::fopen(pid_file, "w")) {
      std::fprintf(f, "%d\n", int(getpid()));
      std::fclose(f);
    }
  }

  SystemClock clock;
  auto session = OpenConsole(clock, options);
  Console& console = session->Get();
  console.TextBackground(0);
  console.ClrScr();
  const char kind = ProbeDisplayKind(console);
  HideCursor(console);

  console.TextColor(15);
  console.TextBackground(1);
  console.GotoXY(1, 1);
  console.ClrEol();
  console.Write("   CONSOLE DEMO");

  // Row 3: every foreground on black (black itself on light grey); row 4: every background.
  console.GotoXY(1, 3);
  for (int colour = 0; colour < 16; ++colour) {
    console.TextBackground(colour == 0 ? 7 : 0);
    console.TextColor(colour);
    char label[8];
    std::snprintf(label, sizeof label, " %02d ", colour);
    console.Write(label);
  }
  console.GotoXY(1, 4);
  console.TextColor(15);
  for (int colour = 0; colour < 8; ++colour) {
    console.TextBackground(colour);
    char label[8];
    std::snprintf(label, sizeof label, " B%d ", colour);
    console.Write(label);
  }

  // A double-line box with a single-line box inside, as direct cell writes.
  console.PutCells(0, 5, 0x02, "\xC9" + std::string(40, '\xCD') + "\xBB");
  console.PutCells(0, 6, 0x02, "\xBA \xDA" + std::string(36, '\xC4') + "\xBF \xBA");
  console.PutCells(0, 7, 0x02, "\xBA \xB3");
  console.PutCells(3, 7, 0x0E, " Boxes \x01\x02\x03\x04 \x82t\x82  ");
  console.PutCells(38, 7, 0x02, "\xB3 \xBA");
  console.PutCells(0, 8, 0x02, "\xBA \xC0" + std::string(36, '\xC4') + "\xD9 \xBA");
  console.PutCells(0, 9, 0x02, "\xC8" + std::string(40, '\xCD') + "\xBC");

  console.TextBackground(0);
  console.TextColor(10);
  console.GotoXY(1, 12);
  console.ClrEol();
  console.Write("Type a line:        ");
  console.TextBackground(7);
  console.WriteRepeated(' ', 40);
  console.TextColor(1);
  console.GotoXY(21, 12);
  RestoreCursor(console, kind);
  BoundedText line;
  const bool ended = console.ReadLine(line);

  HideCursor(console);
  console.TextBackground(0);
  console.TextColor(14);
  console.GotoXY(1, 14);
  console.Write(ended ? "Read: " + line.Str() : std::string("Stopped."));
  console.GotoXY(1, 24);
  console.TextColor(7);
  RestoreCursor(console, kind);
  console.Finish();
  return 0;
}
