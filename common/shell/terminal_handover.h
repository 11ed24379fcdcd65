// SPDX-License-Identifier: MIT
#pragma once
// The hand-over of the terminal between the console and a command the interpreter
// runs: the console implements it, the interpreter calls it.

namespace tarno {

// What the console does around a child program: give the terminal back (normal
// mode, cursor shown) and take it again afterwards with a full repaint.
class TerminalHandover {
 public:
  virtual ~TerminalHandover() = default;
  virtual void BeforeChild() {}
  virtual void AfterChild() {}
  // A command runs in this process (COPY, DIR) and keeps the terminal: what the program
  // drew before it must be on the screen while it runs.
  virtual void BeforeCommand() {}
  // Several times a second while a child program runs (the program waits for it).
  virtual void WhileChildRuns() {}
};

}  // namespace tarno
