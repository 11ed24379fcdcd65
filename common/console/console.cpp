// SPDX-License-Identifier: MIT
#include "common/console/console.h"

#include "common/console/colours.h"
#include "common/console/signals.h"
#include "common/console/video_mode.h"

namespace tarno {

Console::Console(ConsoleBackend& backend, KeySource& keys, Clock& clock)
    : backend_(backend), keys_(keys), clock_(clock) {}

// Ordinary output offers a frame after every write; the backend holds it back while
// output streams faster than it can sensibly be shown.
void Console::Write(std::string_view text) {
  screen_.Write(text);
  backend_.Present(screen_, false);
}

void Console::Write(char c) {
  screen_.Write(c);
  backend_.Present(screen_, false);
}

void Console::WriteRepeated(char c, int count) {
  screen_.WriteRepeated(c, count);
  backend_.Present(screen_, false);
}

void Console::WriteLine(std::string_view text) {
  screen_.WriteLine(text);
  backend_.Present(screen_, false);
}

// Setting the text mode again clears the screen to light grey on black, as the BIOS
// mode set did; the program screen itself is left first.
void Console::RestoreTextMode() {
  Flush(true);
  backend_.LeaveProgramScreen();
  screen_.SetTextColor(kLightGrey);
  screen_.SetTextBackground(kBlack);
  screen_.ClearScreen();
}

bool Console::KeyPressed() {
  Flush(false);
  if (StopRequested()) return false;
  return keys_.KeyWaiting();
}

int Console::ReadKey() {
  Flush(true);
  backend_.HoldInputWhileHidden();
  if (StopRequested()) return kEndOfInput;
  const int key = keys_.ReadKey();
  return StopRequested() ? kEndOfInput : key;
}

void Console::Pause(int milliseconds) {
  Flush(true);
  Waiting();
  clock_.Pause(milliseconds);
  Waiting();
}

void Console::WaitForWake(int milliseconds, int also_descriptor) {
  Flush(true);
  Waiting();
  if (StopRequested() || keys_.KeyWaiting()) return;
  const int descriptors[] = {keys_.WaitDescriptor(), SignalWakeFd(), also_descriptor};
  clock_.WaitForDescriptors(milliseconds, descriptors, 3);
  // A resize or stop only woke the wait; its flag stays for the caller, and a resize
  // is repainted at once.
  DrainSignalWake();
  Flush(true);
  Waiting();
}

void Console::BeforeChild() {
  Flush(true);
  backend_.ReleaseTerminal();
}

void Console::AfterChild() {
  backend_.ReclaimTerminal();
  Flush(true);
}

void Console::BeforeCommand() {
  Flush(true);
  Waiting();
}

void Console::WhileChildRuns() { Waiting(); }

char ProbeDisplayKind(Console& console) {
  return console.VideoMode() == kVideoModeMonochrome ? 'M' : 'C';
}

void HideCursor(Console& console) { console.SetCursorShape(0x20, 0x20); }

void RestoreCursor(Console& console, char display_kind) {
  if (display_kind == 'M')
    console.SetCursorShape(0x0C, 0x0D);
  else
    console.SetCursorShape(0x06, 0x07);
}

}  // namespace tarno
