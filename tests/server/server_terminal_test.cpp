// SPDX-License-Identifier: MIT
// The real program in a real terminal (tmux, 80 x 25) and headless under a signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/system/release.h"
#include "support/programs.h"
#include "support/server_fixture.h"
#include "support/shell.h"
#include "support/tmux_session.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScreenRow;
using test::Shell;
using test::TempDirectory;
using test::TmuxSession;
using test::WaitFor;
using test::WriteFile;

// Starts the built server binary and judges it from outside: by its screen or standard output, its
// log, the file it delivers and its exit code. The three tests that serve build a fresh temporary
// set-up and run the program there, because its configuration lies in that directory. They wait
// until the log shows that start-up is over, then drop a request or send a signal, and read the
// log once the server has ended. The last test runs the program through a shell for its parameters
// alone.
const std::string kProgram = std::string(TARNO_BIN_DIR) + "/tarnoreq";

// A set-up as a sysop makes it: a request directory, a CD-ROM drive E:, a node
// directory on drive C: (the set-up itself), a log, and a configuration with
// one-second passes.
struct SetUp {
  TempDirectory dir;
  SetUp() {
    // CD/FILES makes CD as well. CD is what the tests map as drive E:, so E:\FILES\GAME.ZIP is
    // CD/FILES/GAME.ZIP here.
    for (const char* sub : {"REQ", "CD/FILES", "NODE"}) fs::create_directories(dir.Path() / sub);
    WriteFile(dir.Path() / "CD" / "FILES" / "GAME.ZIP", "the game\r\n");
    const std::string d = dir.Path().string();
    // No drives are set here: each test gives them in the TARNO_DRIVE_ variables of the process it
    // starts.
    WriteFile(dir.Path() / "TARNOREQ.CFG",
              "REQS " + d + "/REQ\r\nSCAN 1\r\nLOGS " + d + "/ACT.LOG\r\n");
  }
  // The request is written whole under another name and renamed within the same directory, so the
  // server can't find a half-written LAN00001.REQ. Call it only after PastStartUp() holds, or the
  // start-up clearing may delete the request.
  void DropRequest() const {
    const fs::path temp = dir.Path() / "REQ" / "NEW.TMP";
    WriteFile(temp, "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\nNODE 1\r\nTHIRD LINE\r\n");
    fs::rename(temp, dir.Path() / "REQ" / "LAN00001.REQ");
  }
  // The server has deleted the request files it found at start-up: the first date
  // block of the log follows that, while the screen (and its ESC hint) comes before.
  bool PastStartUp() const { return Log().find("Date: ") != std::string::npos; }
  std::string Delivered() const { return ReadFile(dir.Path() / "NODE" / "GAME.ZIP"); }
  std::string Log() const { return ReadFile(dir.Path() / "ACT.LOG"); }
};

class ServerTerminalTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a missing binary is reported once
  // and not as a series of timeouts.
  void SetUp() override { ASSERT_TRUE(test::ProgramBuilt(kProgram)); }
};

TEST_F(ServerTerminalTest, ServesARequestInTmuxAndGivesTheTerminalBack) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  // The word struct is needed: inside a test body plain SetUp finds the fixture's method of that
  // name, which hides the type.
  struct SetUp setup;
  const std::string rc = (setup.dir.Path() / "rc").string();
  // The shell outlives the server: it saves the exit code in rc, prints ENDED on the restored
  // screen, and sleeps so that the session is still there to be captured.
  TmuxSession tmux("cd '" + setup.dir.Path().string() + "' && TARNO_DRIVE_E='" +
                   (setup.dir.Path() / "CD").string() + "' TARNO_DRIVE_C='" +
                   setup.dir.Path().string() + "' '" + kProgram + "'; echo $? > '" + rc +
                   "'; echo ENDED; sleep 60");
  ASSERT_TRUE(tmux.Started());
  auto capture = [&] { return tmux.Capture(); };
  // The screen may reach the terminal in more than one frame: the idle status on row 3
  // is drawn last.
  const bool titled = WaitFor([&] {
    // One capture serves both rows, so they are compared within the same picture.
    const std::string shown = capture();
    return ScreenRow(shown, 1).find("TARNOREQ " + ReleaseText()) != std::string::npos &&
           ScreenRow(shown, 3).find("* Press ESC to Terminate *") != std::string::npos;
  });
  std::string screen = capture();
  EXPECT_TRUE(titled) << screen;
  EXPECT_NE(ScreenRow(screen, 3).find("* Press ESC to Terminate *"), std::string::npos) << screen;
  EXPECT_NE(ScreenRow(screen, 5).find("[ Activity Log ]"), std::string::npos) << screen;
  EXPECT_NE(ScreenRow(screen, 19).find("[ Events Log ]"), std::string::npos) << screen;
  // The program is on the alternate screen (1) with the cursor hidden (0).
  EXPECT_EQ(tmux.Display("#{alternate_on} #{cursor_flag}"), "1 0");

  ASSERT_TRUE(WaitFor([&] { return setup.PastStartUp(); })) << setup.Log();
  setup.DropRequest();
  const bool shown = WaitFor([&] {
    return ScreenRow(capture(), 7).find("LAN00001.REQ  THIRD LINE") != std::string::npos;
  });
  screen = capture();
  EXPECT_TRUE(shown) << screen;
  // The 11 counts bytes, not columns: the border character takes 3 in UTF-8, and the other 8
  // characters take one each.
  EXPECT_EQ(ScreenRow(screen, 7).substr(0, 11), " ║ REQ @ ") << screen;
  // There is no wait here: by the time the log row is on the screen, the file must be in place and
  // the request gone.
  EXPECT_EQ(setup.Delivered(), "the game\r\n");
  EXPECT_FALSE(fs::exists(setup.dir.Path() / "REQ" / "LAN00001.REQ"));
  // The title row is white on blue.
  EXPECT_NE(ScreenRow(tmux.Capture(true), 1).find("44m"), std::string::npos);

  tmux.Key("Escape");
  // The shell creates rc before echo writes to it, so existence alone would not mean that the code
  // is there.
  const bool ended = WaitFor([&] { return fs::exists(rc) && !ReadFile(rc).empty(); });
  EXPECT_TRUE(ended);
  // ENDED is printed after rc is written, so the screen may lag behind the file. The result is not
  // checked; the wait only lets the picture settle.
  WaitFor([&] { return capture().find("ENDED") != std::string::npos; }, 5);
  screen = capture();
  EXPECT_EQ(ReadFile(rc), "0\n");
  EXPECT_EQ(screen.find("TARNOREQ"), std::string::npos) << screen;
  // The reverse of the state while running: normal screen, cursor visible.
  EXPECT_EQ(tmux.Display("#{alternate_on} #{cursor_flag}"), "0 1");
  const std::string log = setup.Log();
  EXPECT_NE(log.find("REQ @ "), std::string::npos) << log;
  EXPECT_NE(log.find("** TARNOREQ Scan Terminated: "), std::string::npos) << log;
  // Seven bytes: a space, two asterisks and two CR LF pairs. The end block must be the last thing
  // in the log.
  EXPECT_EQ(log.substr(log.size() - 7), " **\r\n\r\n");
}

// On a terminal SIGHUP is the hang-up: the server ends as on SIGTERM (a service, with
// no terminal, reads its configuration again instead: service_test.cpp).
TEST_F(ServerTerminalTest, OnATerminalSighupEndsTheServer) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  struct SetUp setup;
  const std::string rc = (setup.dir.Path() / "rc").string();
  const std::string pid = (setup.dir.Path() / "pid").string();
  // The inner sh writes its own process number, then exec replaces it with env and env with the
  // server, so the number in the file is the server's. The single quotes keep the outer shell from
  // expanding $$ to its own.
  TmuxSession tmux("cd '" + setup.dir.Path().string() + "' && sh -c 'echo $$ > \"" + pid +
                   "\"; exec env TARNO_DRIVE_C=. \"" + kProgram + "\"'; echo $? > '" + rc +
                   "'; sleep 60");
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(WaitFor([&] { return setup.PastStartUp(); })) << setup.Log();
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(pid).empty(); }));
  // Only the server gets the signal; the outer shell lives on to record the exit code.
  kill(std::stoi(ReadFile(pid)), SIGHUP);
  EXPECT_TRUE(WaitFor([&] { return !ReadFile(rc).empty(); })) << tmux.Capture();
  EXPECT_EQ(ReadFile(rc), "0\n");
  EXPECT_NE(setup.Log().find("** TARNOREQ Scan Terminated: "), std::string::npos) << setup.Log();
}

TEST_F(ServerTerminalTest, HeadlessServerStopsOnSigtermWithTheEndBlock) {
  struct SetUp setup;
  const fs::path out = setup.dir.Path() / "journal.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves by exec or _exit only, so it never returns into the test runner or flushes
  // the parent's buffers a second time. The codes 120 to 122 tell which step failed.
  if (child == 0) {
    if (chdir(setup.dir.Path().c_str()) != 0) _exit(120);
    // With /dev/null as input and a file as output, the server has no terminal on either; both
    // redirections survive the exec.
    if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "w", stdout)) _exit(121);
    setenv("TARNO_DRIVE_E", (setup.dir.Path() / "CD").c_str(), 1);
    setenv("TARNO_DRIVE_C", setup.dir.Path().c_str(), 1);
    unsetenv("COMSPEC");
    execl(kProgram.c_str(), "tarnoreq", static_cast<char*>(nullptr));
    _exit(122);
  }
  const bool idle = WaitFor(
      [&] { return ReadFile(out).find("  * Press ESC to Terminate *\n") != std::string::npos; });
  EXPECT_TRUE(idle) << ReadFile(out);
  EXPECT_TRUE(WaitFor([&] { return setup.PastStartUp(); })) << setup.Log();
  setup.DropRequest();
  EXPECT_TRUE(WaitFor([&] { return setup.Delivered() == "the game\r\n"; })) << ReadFile(out);
  // The journal line is awaited on its own, since the delivered file may be seen before it.
  EXPECT_TRUE(WaitFor([&] { return ReadFile(out).find("REQ @ ") != std::string::npos; }));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A server killed by the signal instead of handling it fails here; WEXITSTATUS has a meaning
  // only after a normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string journal = ReadFile(out);
  // Position 0, not merely found: this must be the first line of the output.
  EXPECT_EQ(journal.find("DESQview not detected!\n"), 0u) << journal;
  EXPECT_NE(journal.find("  * Waiting for GAME.ZIP File Transfer *\n"), std::string::npos);
  EXPECT_EQ(journal.find('\x1b'), std::string::npos) << "nothing drawn headless";
  const std::string log = setup.Log();
  EXPECT_NE(log.find("\r\n\r\n          ** TARNOREQ Scan Terminated: "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 7), " **\r\n\r\n");
}

TEST_F(ServerTerminalTest, HelpVersionAndUnknownParameters) {
  // The echoed rc joins the exit code to the output, so one comparison covers both.
  EXPECT_EQ(Shell("'" + kProgram + "' --version; echo rc=$?"),
            "tarnoreq " + ReleaseText() + "\nrc=0\n");
  const std::string help = Shell("'" + kProgram + "' --help; echo rc=$?");
  EXPECT_EQ(help.find("Usage: tarnoreq\n"), 0u) << help;
  EXPECT_NE(help.find("TARNOREQ.CFG"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 5), "rc=0\n");
  // The server takes no parameters: a stray one is an error, and nothing starts.
  EXPECT_EQ(Shell("cd /tmp && '" + kProgram + "' /X 2>&1 >/dev/null; echo rc=$?"),
            "tarnoreq: takes no parameters (settings are in TARNOREQ.CFG); see tarnoreq "
            "--help\nrc=2\n");
}

}  // namespace
}  // namespace tarno
