// SPDX-License-Identifier: MIT
// tarnodir in a real terminal (tmux): on one smaller than its screen no prompt takes a
// key while it says so (they were typed at a screen nobody could see), and grown to
// 80 x 25 it carries on; a halt's standard-error line comes after the final screen.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/converter_run.h"
#include "support/scratch_directory.h"
#include "support/shell.h"
#include "support/tmux_session.h"

namespace tarno {
namespace {

using test::kConverterProgram;

TEST(ConverterSmallTerminal, KeysWaitUntilTheScreenFits) {
  ASSERT_TRUE(test::ProgramBuilt(kConverterProgram));
  if (!test::TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  test::ScratchDirectory dir;
  const std::string script = "export TERM=xterm-256color; trap : INT; cd " +
                             test::Quote(dir.Path()) + " && " + test::Quote(kConverterProgram) +
                             "; echo $? > rc; echo ENDED; sleep 60";
  test::TmuxSession tmux(script, 80, 24);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("needs at least 80 x 25")) << tmux.Capture();
  // An answer typed blind would name a missing listing and halt the program.
  tmux.Type("nosuch.lst");
  tmux.Key("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(dir.Exists("rc")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("needs at least 80 x 25"), std::string::npos);

  tmux.Command("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitForText("BBS Source Listing")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("nosuch"), std::string::npos) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("NOT Found"), std::string::npos);
  // Ctrl+C at the prompt ends it as a stopped run.
  tmux.Key("C-c");
  ASSERT_TRUE(tmux.WaitForText("ENDED")) << tmux.Capture();
  EXPECT_EQ(dir.Read("rc"), "1\n");
}

// On a terminal the halt's line for standard error comes once the terminal is given
// back: below the final screen, which keeps the DOS message.
TEST(ConverterSmallTerminal, HaltLineFollowsTheFinalScreen) {
  ASSERT_TRUE(test::ProgramBuilt(kConverterProgram));
  if (!test::TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  test::ScratchDirectory dir;
  const std::string script = "export TERM=xterm-256color; cd " + test::Quote(dir.Path()) + " && " +
                             test::Quote(kConverterProgram) + "; echo ENDED $?; sleep 60";
  test::TmuxSession tmux(script, 80, 25);
  ASSERT_TRUE(tmux.Started());
  ASSERT_TRUE(tmux.WaitForText("BBS Source Listing")) << tmux.Capture();
  tmux.Type("nosuch.lst");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("ENDED 2")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(test::ScreenRow(screen, 1), "File(s) NOT Found!  Halting Program...");
  // The line wraps at the pane's 80 columns.
  std::string joined;
  for (char c : screen)
    if (c != '\n') joined += c;
  EXPECT_NE(joined.find("tarnodir: cannot open NOSUCH.LST (" + dir.Path() +
                        "/NOSUCH.LST): file not found"),
            std::string::npos)
      << screen;
}

}  // namespace
}  // namespace tarno
