// SPDX-License-Identifier: MIT
// The terminal backend on a pseudo-terminal: pacing, the hand-over to a child, the end,
// and the emergency restore of crash and stop signals (in forked children).
#include "common/console/terminal_backend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/console/emergency_restore.h"
#include "common/console/signals.h"
#include "common/console/video_mode.h"
#include "common/shell/command_interpreter.h"
#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

class Pty {
 public:
  explicit Pty(int columns = 80, int rows = 25) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  ~Pty() {
    close(slave_);
    close(master_);
  }
  int Slave() const { return slave_; }
  // What the program sent so far.
  std::string Output() {
    std::string out;
    char buffer[8192];
    pollfd fd{master_, POLLIN, 0};
    while (poll(&fd, 1, 100) > 0 && (fd.revents & POLLIN)) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, std::size_t(n));
    }
    return out;
  }
  bool Canonical() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  }

 private:
  int master_ = -1, slave_ = -1;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::string kCursorBack = "\x1b[?25h\x1b[0 q";

// A console drawing on a started terminal backend over a pseudo-terminal.
class TerminalConsole : public ::testing::Test {
 protected:
  explicit TerminalConsole(ConsoleOptions options = {})
      : backend(pty.Slave(), pty.Slave(), clock, options, kVideoModeColour),
        console(backend, keys, clock) {}
  void SetUp() override { ASSERT_TRUE(backend.Start()); }

  Pty pty;
  FakeClock clock;
  TerminalBackend backend;
  ScriptedKeyboard keys;
  Console console;
};

// The same on the program screen (the server's alternate screen).
class ProgramScreenConsole : public TerminalConsole {
 protected:
  ProgramScreenConsole() : TerminalConsole(ConsoleOptions{.alternateScreen = true}) {}
};

TEST(TerminalBackend, FramesAreHeldBackWhileOutputStreamsAndSentWhenTheProgramWaits) {
  Pty pty;
  FakeClock clock;
  TerminalBackend backend(pty.Slave(), pty.Slave(), clock, ConsoleOptions{}, kVideoModeColour);
  ASSERT_TRUE(backend.Start());
  EXPECT_FALSE(pty.Canonical());
  ScreenBuffer screen;
  screen.Write("one");
  backend.Present(screen, false);
  EXPECT_EQ(backend.FramesSent(), 1);
  for (int i = 0; i < 100; ++i) {  // a burst of writes within one frame time
    screen.Write('.');
    backend.Present(screen, false);
    clock.Advance(i % 10 == 0 ? 1 : 0);
  }
  EXPECT_EQ(backend.FramesSent(), 1);
  clock.Advance(TerminalBackend::kFrameIntervalMs);
  backend.Present(screen, false);
  EXPECT_EQ(backend.FramesSent(), 2);
  screen.Write('!');
  backend.Present(screen, true);  // a wait for input sends at once
  EXPECT_EQ(backend.FramesSent(), 3);
  backend.Present(screen, true);  // nothing changed: nothing sent
  EXPECT_EQ(backend.FramesSent(), 3);
  backend.Finish(screen);
  EXPECT_TRUE(pty.Canonical());
  EXPECT_TRUE(EndsWith(pty.Output(), kCursorBack));
}

TEST_F(TerminalConsole, AChildGetsTheTerminalInNormalModeAndARepaintFollows) {
  HideCursor(console);
  console.Write("before the child");
  console.Flush(true);
  pty.Output();

  console.BeforeChild();
  EXPECT_TRUE(pty.Canonical());
  EXPECT_TRUE(EndsWith(pty.Output(), kCursorBack));
  console.Write("drawn while the child runs");
  console.Flush(true);
  EXPECT_EQ(pty.Output(), "");

  console.AfterChild();
  EXPECT_FALSE(pty.Canonical());
  const std::string repaint = pty.Output();
  EXPECT_NE(repaint.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(repaint.find("before the child"), std::string::npos);
  EXPECT_NE(repaint.find("\x1b[?25l"), std::string::npos);  // hidden again
  console.Finish();
  EXPECT_TRUE(pty.Canonical());
}

// The server shows "Waiting for ... File Transfer" and copies at once with the built-in
// COPY, in this process: the held-back frame goes out before the copy, however long
// the copy takes.
TEST_F(TerminalConsole, AHeldBackFrameGoesOutBeforeACommandRuns) {
  test::ScratchDirectory dir;
  dir.Write("GAME.ZIP", "the game");
  console.Write("Processing");
  console.Flush(true);
  console.GotoXY(1, 1);
  console.Write("Waiting   ");  // within the same frame time: held back
  EXPECT_EQ(pty.Output().find("Waiting"), std::string::npos);
  RunBuiltInCommand("/C COPY " + (dir / "GAME.ZIP") + " " + (dir / "LAN00001.TMP") + " > NUL",
                    &console);
  EXPECT_EQ(dir.Read("LAN00001.TMP"), "the game");
  EXPECT_NE(pty.Output().find("Waiting"), std::string::npos);
  console.Finish();
}

// The server draws on the alternate screen: a child gets the user's own screen, as at
// the end, and the program screen comes back whole afterwards.
TEST_F(ProgramScreenConsole, AChildOfTheProgramScreenRunsOnTheUsersScreen) {
  HideCursor(console);
  console.Write("status");
  console.Flush(true);
  pty.Output();

  console.BeforeChild();
  EXPECT_TRUE(pty.Canonical());
  EXPECT_TRUE(EndsWith(pty.Output(), "\x1b[0m\x1b[?1049l" + kCursorBack));
  console.AfterChild();
  const std::string repaint = pty.Output();
  EXPECT_EQ(repaint.rfind("\x1b[?1049h", 0), 0u) << repaint;
  EXPECT_NE(repaint.find("status"), std::string::npos);
  console.Finish();
  EXPECT_TRUE(EndsWith(pty.Output(), "\x1b[?1049l" + kCursorBack));
}

TEST_F(ProgramScreenConsole, TheProgramScreenIsEnteredAndLeftAndNothingIsDrawnAfter) {
  console.Write("server");
  console.Flush(true);
  const std::string start = pty.Output();
  EXPECT_EQ(start.rfind("\x1b[?1049h", 0), 0u);
  console.RestoreTextMode();
  EXPECT_TRUE(EndsWith(pty.Output(), "\x1b[?1049l" + kCursorBack));
  console.Write("after");
  console.Flush(true);
  console.Finish();
  const std::string end = pty.Output();
  EXPECT_EQ(end.find("after"), std::string::npos);
  EXPECT_EQ(end.find("1049"), std::string::npos);  // left once
  EXPECT_TRUE(EndsWith(end, kCursorBack));
}

TEST_F(TerminalConsole, TheNormalScreenKeepsTheLastScreenWithTheCursorWhereTheProgramLeftIt) {
  HideCursor(console);
  console.Write("last prompt");
  console.GotoXY(1, 24);
  console.TextColor(7);
  console.Finish();
  const std::string out = pty.Output();
  EXPECT_NE(out.find("last prompt"), std::string::npos);
  EXPECT_TRUE(EndsWith(out, "\x1b[24H\x1b[0m" + kCursorBack)) << out;
}

// Runs `body` in a forked child on the pty with the backend started, and returns the
// wait status.
int InChild(Pty& pty, const ConsoleOptions& options, void (*body)()) {
  const pid_t child = fork();
  if (child == 0) {
    InstallStopSignals();
    InstallCrashHandlers();
    FakeClock clock;
    auto* backend = new TerminalBackend(pty.Slave(), pty.Slave(), clock, options, kVideoModeColour);
    if (!backend->Start()) _exit(99);
    ScreenBuffer screen;
    screen.Write("crash test");
    backend->Present(screen, true);
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(EmergencyRestore, ACrashSignalRestoresTheTerminalAndStillEndsTheProgram) {
  Pty pty;
  ConsoleOptions options;
  options.alternateScreen = true;
  const int status = InChild(pty, options, [] { raise(SIGSEGV); });
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
      << "the crash went on as a crash";
  EXPECT_TRUE(pty.Canonical());
  const std::string out = pty.Output();
  EXPECT_NE(out.find("crash test"), std::string::npos);
  EXPECT_NE(out.find("\x1b[0m\x1b[?1049l" + kCursorBack), std::string::npos) << out;
}

void Throw() { throw std::runtime_error("uncaught"); }
void (*volatile gThrow)() = Throw;

TEST(EmergencyRestore, StdTerminateRestoresTheTerminal) {
  Pty pty;
  // An exception that leaves a noexcept function reaches std::terminate.
  const int status = InChild(pty, ConsoleOptions{}, []() noexcept { gThrow(); });
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(pty.Canonical());
  EXPECT_NE(pty.Output().find("\x1b[0m" + kCursorBack), std::string::npos);
}

volatile int gStopSignal = 0;

// Each stop signal asks for an orderly end; asked twice, the program ends at once with
// the terminal given back.
TEST(EmergencyRestore, ASecondStopSignalEndsAProgramThatDidNotStop) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Pty pty;
    gStopSignal = signal;
    const int status = InChild(pty, ConsoleOptions{}, [] {
      raise(gStopSignal);
      if (!StopSignalArrived()) _exit(3);
      raise(gStopSignal);
      _exit(4);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_TRUE(pty.Canonical());
    EXPECT_TRUE(EndsWith(pty.Output(), kCursorBack));
  }
}

// A service: SIGHUP asks for a re-read, not a stop; two stop signals are counted, and
// only the third ends the program at once.
TEST(EmergencyRestore, AServiceCountsTwoStopsAndTakesSighupAsARereadRequest) {
  Pty pty;
  const int status = InChild(pty, ConsoleOptions{}, [] {
    SetStopSignalRule(2, true);
    raise(SIGHUP);
    if (StopSignalArrived() || !TakeReloadSignal() || TakeReloadSignal()) _exit(3);
    raise(SIGTERM);
    raise(SIGINT);
    if (StopSignalCount() != 2) _exit(4);
    raise(SIGTERM);
    _exit(5);  // not reached
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(pty.Canonical());
}

TEST(EmergencyRestore, ExitWithoutFinishStillGivesTheTerminalBack) {
  Pty pty;
  const pid_t child = fork();
  if (child == 0) {
    FakeClock clock;
    auto* backend =
        new TerminalBackend(pty.Slave(), pty.Slave(), clock, ConsoleOptions{}, kVideoModeColour);
    if (!backend->Start()) _exit(99);
    auto* keys = new ScriptedKeyboard;
    auto* console = new Console(*backend, *keys, clock);
    console->Write("halting");
    SetExitFinisher([](void* c) { static_cast<Console*>(c)->Finish(); }, console);
    std::exit(0);  // a halt through exit(), as the converter's fatal error does
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(pty.Canonical());
  const std::string out = pty.Output();
  EXPECT_NE(out.find("halting"), std::string::npos);
  EXPECT_TRUE(EndsWith(out, kCursorBack));
}

TEST(TerminalSize, TooSmallIsToldPlainly) {
  EXPECT_TRUE(TerminalBigEnough(80, 25));
  EXPECT_TRUE(TerminalBigEnough(132, 50));
  EXPECT_FALSE(TerminalBigEnough(80, 24));
  EXPECT_FALSE(TerminalBigEnough(79, 25));
  EXPECT_EQ(TooSmallMessage("tarnoreq", 80, 24),
            "tarnoreq: this terminal is 80 x 24; the screen needs at least 80 x 25. Please make "
            "it larger.");
  Pty pty(80, 24);
  FakeClock clock;
  TerminalBackend backend(pty.Slave(), pty.Slave(), clock, ConsoleOptions{}, kVideoModeColour);
  ASSERT_TRUE(backend.Start());
  ScreenBuffer screen;
  screen.Write("hidden");
  backend.Present(screen, true);
  const std::string out = pty.Output();
  EXPECT_NE(out.find("80 x 24"), std::string::npos);
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  backend.Finish(screen);
}

}  // namespace
}  // namespace tarno
