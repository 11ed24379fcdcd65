// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/console/headless_backend.h"
#include "common/console/line_input.h"
#include "common/console/signals.h"
#include "common/console/terminal_backend.h"
#include "common/console/video_mode.h"
#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"
#include "support/shell.h"

namespace tarno {
namespace {

// Checks console input and output when no terminal is attached: lines read from a pipe, screen
// text written to one, and a demo program whose streams are files. For input, a test fills a Pipe
// with Put and closes the write end to mark the end; for output, it lets a backend write and
// collects the text with Drain. Tests that need a signal or a broken pipe fork, and the child
// answers through its exit status, since a failed expectation inside it would not reach the
// parent. RunDemo goes through the shell instead and hands back the status and the text.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = fds[0];
    write = fds[1];
  }
  // A test may have closed either end already; -1 marks that, so a descriptor number is not closed
  // twice, which could hit another file that has since been given the same number.
  ~Pipe() {
    CloseWrite();
    if (read >= 0) close(read);
  }
  // ASSERT_EQ returns from the function it stands in, so this must stay void. The bytes must fit
  // the pipe's buffer, as the callers read only afterwards and a full pipe would block here.
  void Put(std::string_view bytes) {
    ASSERT_EQ(::write(write, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
  // The write end is closed first: read gives 0 only when no write end is open, so the loop would
  // otherwise hang after the last byte. Whatever writes to the pipe has to be done by then.
  std::string Drain() {
    CloseWrite();
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(read, buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
    return out;
  }
};

TEST(HeadlessInput, LinesEndAtLfWithTheCrDroppedAndUtf8TakenBackToCodePage437) {
  Pipe in;
  // Four lines: one ended by CR LF, an empty one, one with accents, and one ended only by the end
  // of the pipe. C3 A9 comes back as 0x82 and C3 A0 as 0x85.
  in.Put("FILES.BBS\r\n\nd\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC\nlast");
  in.CloseWrite();
  LineInput input(in.read);
  EXPECT_TRUE(input.LineOriented());
  EXPECT_EQ(input.ReadWholeLine(), "FILES.BBS");
  EXPECT_EQ(input.ReadKey(), kKeyEnter);               // an empty line answers a key with Enter
  EXPECT_EQ(input.ReadWholeLine(), "d\x82j\x85 vu ");  // the euro sign is not in the code page
  EXPECT_TRUE(input.KeyWaiting());                     // the last line, without its LF
  // A key takes its first character and uses up the whole line: the "ast" is gone, so no key waits
  // afterwards.
  EXPECT_EQ(input.ReadKey(), 'l');
  EXPECT_FALSE(input.KeyWaiting());
  EXPECT_EQ(input.ReadWholeLine(), std::nullopt);
  EXPECT_EQ(input.ReadKey(), kEndOfInput);
}

TEST(HeadlessInput, KeyWaitingDoesNotWaitAndNeedsAWholeLine) {
  Pipe in;
  LineInput input(in.read);
  // Time is real here, so the limit is wide. It catches a bounded wait; a read without a limit
  // would hang, because the write end is open in this very process.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(input.KeyWaiting());
  in.Put("y");
  EXPECT_FALSE(input.KeyWaiting());  // half a line
  in.Put("es\n");
  EXPECT_TRUE(input.KeyWaiting());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(input.ReadKey(), 'y');
}

TEST(HeadlessInput, AStopSignalEndsAWaitingRead) {
  // Done before the fork, so that the child inherits the handling and a SIGTERM cannot find it
  // unprepared.
  InstallStopSignals();
  Pipe in;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LineInput input(in.read);
    // The child holds a copy of the write end, so the pipe cannot end under it: a line without a
    // value can only come from the signal, and StopSignalArrived confirms it.
    const bool ended = !input.ReadWholeLine().has_value() && StopSignalArrived();
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise be written twice.
    _exit(ended ? 0 : 1);
  }
  usleep(100 * 1000);  // the child is waiting on the pipe, which stays open and empty
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of the signal instead of ending in order";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(HeadlessBackend, NotesAreJournalLinesAndTheFinalScreenIsWrittenOnce) {
  Pipe out;
  {
    HeadlessBackend backend(out.write, true, kVideoModeColour);
    ScriptedKeyboard keys;
    FakeClock clock;
    Console console(backend, keys, clock);
    console.Note("REQ @ 12:00:00 -> D:\\\x82T\x82.ZIP");
    console.GotoXY(3, 2);
    console.Write("Done \xC9\xCD");
    console.Flush(true);  // nothing drawn while the program runs
    console.Finish();
    // A second Finish must add nothing: the expected text holds the screen once.
    console.Finish();
  }
  const std::string text = out.Drain();
  // The note's line, then 25 rows: row 1 empty, row 2 with two blanks because the text began at
  // column 3, and 23 empty ones.
  std::string expected = "REQ @ 12:00:00 -> D:\\\u00E9T\u00E9.ZIP\n\n  Done \u2554\u2550\n";
  expected += std::string(23, '\n');
  EXPECT_EQ(text, expected);
}

// A service's journal read through a pipe: when the reader goes away the server goes
// on serving, and the converter's record is lost, not the run.
TEST(HeadlessBackend, AJournalWhoseReaderWentAwayEndsNothing) {
  Pipe out;
  // Closed before the fork: a copy of the read end in the child would keep the pipe whole, and its
  // write would succeed instead of raising SIGPIPE.
  close(out.read);
  out.read = -1;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (dup2(out.write, STDOUT_FILENO) < 0) _exit(2);
    FakeClock clock;
    ConsoleOptions options;
    options.finalScreenToStdout = true;
    auto session = OpenHeadlessSession(clock, options);
    session->Get().Note("REQ @ 12:00:00");
    session->Get().Finish();
    _exit(0);
  }
  out.CloseWrite();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit code");
}

TEST(HeadlessBackend, NoFinalScreenUnlessAskedFor) {
  Pipe out;
  HeadlessBackend backend(out.write, false, kVideoModeMonochrome);
  EXPECT_EQ(backend.VideoMode(), kVideoModeMonochrome);
  ScreenBuffer screen;
  screen.Write("x");
  backend.Finish(screen);
  EXPECT_EQ(out.Drain(), "");
}

// The demo program run with standard input and output redirected to files.
struct DemoRun {
  std::string output;
  // What std::system returned, not a plain exit code; 0 means the program ended with 0.
  int status = -1;
};

// The input stream lives in a block of its own, so its bytes are in the file before the shell
// opens it. Standard error joins the output, so a message there shows up in the row checks.
DemoRun RunDemo(const std::string& input) {
  // An array and not a literal: mkdtemp writes the chosen name over the X's.
  char dir[] = "/tmp/tarno-headless-XXXXXX";
  const std::string base = mkdtemp(dir);
  { std::ofstream(base + "/in") << input; }
  const std::string demo = std::string(TARNO_BIN_DIR) + "/../tests/console_demo";
  DemoRun run;
  run.status = std::system((demo + " < " + base + "/in > " + base + "/out 2>&1").c_str());
  run.output = test::FileContents(base + "/out");
  std::filesystem::remove_all(base);
  return run;
}

TEST(HeadlessProgram, APipedLineAnswersThePromptAndTheFinalScreenIsText) {
  const DemoRun run = RunDemo("h\xC3\xA9llo\r\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 25) << run.output;
  EXPECT_EQ(test::ScreenRow(run.output, 1), "   CONSOLE DEMO");
  // The answer is echoed although it came from a file, in the field at column 21: 12 characters of
  // prompt and 8 blanks.
  EXPECT_EQ(test::ScreenRow(run.output, 12), "Type a line:        h\u00E9llo");
  EXPECT_EQ(test::ScreenRow(run.output, 14), "Read: h\u00E9llo");
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);  // plain text, nothing drawn
}

TEST(HeadlessProgram, TheEndOfInputAtAPromptEndsTheProgramInOrder) {
  const auto start = std::chrono::steady_clock::now();
  const DemoRun run = RunDemo("");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(test::ScreenRow(run.output, 14), "Stopped.");
}

TEST(DisplayKindFromEnvironment, MonochromeForNoTermDumbOrNoColor) {
  // An empty value counts as unset for both variables: an empty NO_COLOR leaves colour on, an
  // empty TERM gives monochrome.
  struct Case {
    const char* term;
    const char* no_color;
    int mode;
  } cases[] = {
      {"xterm-256color", nullptr, kVideoModeColour}, {"xterm", "", kVideoModeColour},
      {nullptr, nullptr, kVideoModeMonochrome},      {"", nullptr, kVideoModeMonochrome},
      {"dumb", nullptr, kVideoModeMonochrome},       {"xterm", "1", kVideoModeMonochrome},
  };
  for (const auto& c : cases) {
    // Null is replaced first, as a std::string cannot be built from it.
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " / " +
                 (c.no_color ? c.no_color : "(unset)"));
    EXPECT_EQ(VideoModeFor(c.term, c.no_color), c.mode);
  }
}

}  // namespace
}  // namespace tarno
