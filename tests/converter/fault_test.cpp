// SPDX-License-Identifier: MIT
// tarnodir killed with SIGKILL in the middle of a batch run, in a real terminal (tmux
// on a private server, 80 x 25). Nothing can give the terminal back after SIGKILL, so
// the next start must: it finds the terminal in the raw mode the killed run left and,
// when it ends, leaves it in a cooked mode that a shell can read lines in.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/converter_run.h"
#include "support/scratch_directory.h"
#include "support/shell.h"

namespace tarno {
namespace {

using test::kConverterProgram;
using test::Quote;
using test::Shell;
using test::WaitFor;

// Whether `stty -a` printed the mode (a word of its output, "-icanon" is not "icanon").
bool HasMode(std::string stty, const std::string& mode) {
  for (char& c : stty)
    if (c == '\n' || c == ';') c = ' ';
  return (" " + stty + " ").find(" " + mode + " ") != std::string::npos;
}

TEST(ConverterFault, KilledBatchLeavesTheTerminalUsableAfterTheNextStart) {
  ASSERT_TRUE(test::ProgramBuilt(kConverterProgram));
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "needs tmux";

  test::ScratchDirectory dir;
  // A listing long enough that the batch is still converting when it is killed (each
  // entry pauses 10 ms without /Q), and a short one for the next start.
  std::string big;
  for (int i = 0; i < 5000; ++i)
    big += "FILE" + std::to_string(10000 + i) + ".ZIP 1,234 01-15-95 File number " +
           std::to_string(i) + "\r\n";
  dir.Write("cd/LISTS/BIG.LST", big);
  dir.Write("cd/LISTS/SMALL.LST", "A.ZIP 1 01-15-95 One file\r\n");
  for (const char* run : {"killed", "next"}) dir.Write(std::string(run) + "/TARNOHDR.DAT", ";\r\n");
  dir.Write("killed/OUT1.LST", "LAST NIGHT\r\n");
  dir.Write("killed/TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\BIG.LST D:\\FILES\r\n");
  dir.Write("next/TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\SMALL.LST D:\\FILES\r\n");

  // The pane's shell runs the killed batch (its process id noted, the program exec'd in
  // its place), then the next batch, and notes the terminal's modes after each.
  const std::string d = dir.Path();
  const std::string drive = "TARNO_DRIVE_D=" + Quote(d + "/cd") + " ";
  const std::string pane =
      "cd " + Quote(d + "/killed") + " && " + drive + "sh -c " +
      Quote("echo $$ > " + Quote(d + "/pid") + "; exec " + Quote(kConverterProgram) + " /B") +
      "; stty -a > " + Quote(d + "/stty.killed") + "; cd " + Quote(d + "/next") + " && " + drive +
      Quote(kConverterProgram) + " /B; echo $? > " + Quote(d + "/rc.next") + "; stty -a > " +
      Quote(d + "/stty.next") + "; sleep 60";
  const std::string server = "tarnodir-fault-" + std::to_string(getpid());
  const std::string tmux = "tmux -L " + server + " -f /dev/null ";
  Shell(tmux + "new-session -d -x 80 -y 25 " +
        Quote("env -u NO_COLOR TERM=xterm-256color sh -c " + Quote(pane)) + " 2>/dev/null");
  struct KillServer {
    std::string tmux;
    ~KillServer() { Shell(tmux + "kill-server 2>/dev/null"); }
  } kill_server{tmux};
  auto capture = [&] { return Shell(tmux + "capture-pane -p -t 0 2>/dev/null"); };

  // Killed in the middle of the conversion pass.
  ASSERT_TRUE(WaitFor([&] { return capture().find("Processing File(s)") != std::string::npos; }))
      << capture();
  const pid_t pid = std::stoi(dir.Read("pid"));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitFor([&] { return !dir.Read("stty.killed").empty(); })) << capture();
  // What SIGKILL leaves: the raw mode of the killed run.
  EXPECT_TRUE(HasMode(dir.Read("stty.killed"), "-icanon")) << dir.Read("stty.killed");
  // Last night's listing is whole: the cut one never took its name.
  EXPECT_EQ(dir.Read("killed/OUT1.LST"), "LAST NIGHT\r\n");

  // The next start ends normally and gives back a terminal a shell can read lines in.
  ASSERT_TRUE(WaitFor([&] { return !dir.Read("stty.next").empty(); })) << capture();
  EXPECT_EQ(dir.Read("rc.next"), "0\n");
  EXPECT_NE(dir.Read("next/OUT1.LST").find("D:\\FILES\\A.ZIP"), std::string::npos);
  const std::string modes = dir.Read("stty.next");
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_TRUE(HasMode(modes, mode)) << mode << " in\n" << modes;
}

}  // namespace
}  // namespace tarno
