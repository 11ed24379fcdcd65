// SPDX-License-Identifier: MIT
#pragma once
// The console both programs draw and read through: the screen buffer, a backend that
// shows it (a terminal, nothing when headless, nothing in tests), a key source, and
// the line input of the DOS programs. Operations follow the Pascal CRT unit and the
// video BIOS; coordinates are 1-based except PutCells.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/console/keyboard.h"
#include "common/console/screen_buffer.h"
#include "common/console/video_mode.h"
#include "common/shell/terminal_handover.h"
#include "common/system/clock.h"
#include "common/system/journal_stream.h"
#include "common/text/bounded_text.h"

namespace tarno {

// Shows the screen buffer somewhere. The default does nothing (tests, headless).
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Sends a frame when something changed. `force` is set when the program is about to
  // wait (input, a pause, a child, the end); otherwise the backend may hold the frame
  // back to stay near 60 frames a second.
  virtual void Present(const ScreenBuffer& /*screen*/, bool /*force*/) {}
  // The BIOS video mode the display reports (7 monochrome, 3 colour).
  virtual int VideoMode() const { return kVideoModeColour; }
  // The server's saved and restored text mode: on a terminal, entering and leaving
  // the alternate screen.
  virtual void EnterProgramScreen() {}
  virtual void LeaveProgramScreen() {}
  // Around a child program: the terminal given back as at the end (normal mode, the
  // user's own screen, cursor shown), then taken again with a full repaint.
  virtual void ReleaseTerminal() {}
  virtual void ReclaimTerminal() {}
  // A line for the journal in headless use (server status texts, REQ lines).
  virtual void Note(std::string_view /*line*/) {}
  // The same with the line's priority, which a journal keeps; a backend that knows no
  // priorities notes the line.
  virtual void NoteLine(std::string_view line, LinePriority /*priority*/) { Note(line); }
  // The end of the program: a terminal is given back; headless, the final screen may
  // be written to standard output.
  virtual void Finish(const ScreenBuffer& /*screen*/) {}
  // True once SIGINT, SIGTERM or SIGHUP has arrived (the handlers only set a flag).
  virtual bool StopRequested() const { return false; }
  // True once a second stop signal has arrived: the program is asked not to finish
  // what it has in hand.
  virtual bool StopInsisted() const { return false; }
  // True once after each request to read the settings again (SIGHUP of a service).
  virtual bool TakeReloadRequest() { return false; }
  // Called before a prompt takes a key: while the screen cannot be shown (a terminal
  // too small for it), waits until it can, and keys typed meanwhile answer nothing.
  virtual void HoldInputWhileHidden() {}
};

class Console : public TerminalHandover {
 public:
  Console(ConsoleBackend& backend, KeySource& keys, Clock& clock);

  ScreenBuffer& Screen() { return screen_; }
  const ScreenBuffer& Screen() const { return screen_; }

  // CRT unit operations.
  void GotoXY(int column, int row) { screen_.GotoXY(column, row); }
  void TextColor(int colour) { screen_.SetTextColor(colour); }
  void TextBackground(int colour) { screen_.SetTextBackground(colour); }
  void ClrScr() { screen_.ClearScreen(); }
  void ClrEol() { screen_.ClearToEndOfRow(); }
  void Write(std::string_view text);
  void Write(char c);
  void WriteRepeated(char c, int count);
  void WriteLine(std::string_view text = {});
  void PutCells(int column, int row, std::uint8_t attribute, std::string_view text) {
    screen_.PutCells(column, row, attribute, text);
  }

  // Video BIOS.
  int VideoMode() const { return backend_.VideoMode(); }
  void SetCursorShape(std::uint8_t start, std::uint8_t end) { screen_.SetCursorShape(start, end); }
  // Output through the BIOS or straight into screen memory: no visible difference here.
  void SetBiosOutput(bool on) { biosOutput_ = on; }
  bool BiosOutput() const { return biosOutput_; }
  void SaveTextMode() { backend_.EnterProgramScreen(); }
  void RestoreTextMode();  // leaves the program screen; the buffer is cleared

  // Keyboard.
  bool KeyPressed();
  int ReadKey();  // presents the frame first; kEndOfInput at the end of the input
  // The DOS line input: echo in the current colours, Backspace / Ctrl+S remove the last
  // character, Esc / Ctrl+A the whole entry, Ctrl+D and Ctrl+F bring back characters of
  // the previous entry, Enter ends the entry and goes to column 1 of the next row,
  // other control keys are ignored, at most 126 characters. False at the end of input.
  bool ReadLine(BoundedText& text);

  // Frames and time.
  void Flush(bool force = false) { backend_.Present(screen_, force); }
  void Pause(int milliseconds);  // presents the frame, then waits
  // Presents the frame, then sleeps up to `milliseconds`, ending early when a key
  // comes, a stop signal arrives or `also_descriptor` (-1 for none) becomes readable.
  void WaitForWake(int milliseconds, int also_descriptor);
  Clock& GetClock() { return clock_; }

  void Note(std::string_view line, LinePriority priority = LinePriority::kPlain) {
    backend_.NoteLine(line, priority);
  }
  // A stop signal arrived: ReadKey and ReadLine then report the end of input, and
  // long work should end in an orderly way.
  bool StopRequested() const { return backend_.StopRequested(); }
  bool StopInsisted() const { return backend_.StopInsisted(); }
  bool TakeReloadRequest() { return backend_.TakeReloadRequest(); }
  void Finish() { backend_.Finish(screen_); }
  // Called at every wait of the program: before and after each pause and blocking
  // wait, before each command run in the program and several times a second while a
  // child program runs (a service tells its manager there that it is alive). None
  // unless set.
  void SetWhileWaiting(std::function<void()> hook) { whileWaiting_ = std::move(hook); }

  // TerminalHandover, for the command interpreter.
  void BeforeChild() override;
  void AfterChild() override;
  void BeforeCommand() override;
  void WhileChildRuns() override;

 private:
  ConsoleBackend& backend_;
  KeySource& keys_;
  Clock& clock_;
  ScreenBuffer screen_;
  std::string previousEntry_;
  bool biosOutput_ = false;
  std::function<void()> whileWaiting_;

  void Waiting() {
    if (whileWaiting_) whileWaiting_();
  }
};

// How a console session is opened (console_factory.h), and what it gives.
struct ConsoleOptions {
  bool alternateScreen = false;      // the server draws on the alternate screen
  bool finalScreenToStdout = false;  // headless: write the last screen as text at Finish
  const char* programName = "tarno";
};

class ConsoleSession {
 public:
  virtual ~ConsoleSession() = default;
  virtual Console& Get() = 0;
  virtual bool Headless() const = 0;
  // True once SIGINT, SIGTERM or SIGHUP has arrived (the handlers only set this).
  virtual bool StopRequested() const = 0;
};

// Display kind and cursor, as both programs did it through the video BIOS.
// 'M' for monochrome (mode 7), 'C' otherwise.
char ProbeDisplayKind(Console& console);
void HideCursor(Console& console);                        // shape 0x20, 0x20
void RestoreCursor(Console& console, char display_kind);  // 0x0C-0x0D for 'M', 0x06-0x07 for 'C'

}  // namespace tarno
