// SPDX-License-Identifier: MIT
// The console in a real terminal: tmux on a private server, 80 x 25, driven with
// send-keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <regex>
#include <sstream>
#include <string>

#include "support/shell.h"
#include "support/tmux_session.h"

namespace tarno {
namespace {

using test::FileContents;
using test::ScreenRow;
using test::TmuxSession;
using test::WaitFor;

const std::string kDemo = test::Quote(std::string(TARNO_BIN_DIR) + "/../tests/console_demo");

TEST(RealTerminal, DrawsColoursAndBoxesEchoesAndLeavesTheScreenWithTheCursorShown) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  TmuxSession tmux(kDemo + "; stty -a > done.txt; exec sleep 60");
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  // The prompt may be on the screen a frame before the cursor is moved behind it.
  EXPECT_TRUE(WaitFor([&] {
    return tmux.Display("#{cursor_flag} #{cursor_x} #{cursor_y}") == "1 20 11";
  })) << tmux.Display("#{cursor_flag} #{cursor_x} #{cursor_y}");

  tmux.Type("h\xC3\xA9llo wxrld");  // UTF-8 é comes back as code page 437 130
  tmux.Key("BSpace BSpace BSpace BSpace");
  tmux.Type("orld");
  ASSERT_TRUE(tmux.WaitForText("h\xC3\xA9llo world")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(ScreenRow(screen, 1), "   CONSOLE DEMO");
  EXPECT_EQ(
      ScreenRow(screen, 6), "\u2554" + [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\u2550";
        return s;
      }() + "\u2557");
  EXPECT_NE(ScreenRow(screen, 8).find("\u2502 Boxes \u263A\u263B\u2665\u2666 \u00E9t\u00E9"),
            std::string::npos)
      << ScreenRow(screen, 8);

  const std::string colours = tmux.Capture(true);
  EXPECT_NE(colours.find("\x1b[97m\x1b[44m   CONSOLE DEMO"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\x1b[93mBoxes"), std::string::npos);
  for (const char* sample : {"\x1b[34m01", "\x1b[32m02", "\x1b[36m03", "\x1b[31m04", "\x1b[35m05",
                             "\x1b[33m06", "\x1b[37m07", "\x1b[90m08", "\x1b[94m09", "\x1b[92m10",
                             "\x1b[96m11", "\x1b[91m12", "\x1b[95m13", "\x1b[93m14", "\x1b[97m15"})
    EXPECT_NE(colours.find(sample), std::string::npos) << sample;
  // The echo in blue on light grey (a blank shows only its background, so tmux may
  // give the blank between the words another foreground).
  EXPECT_NE(colours.find("\x1b[34m\x1b[47mh\xC3\xA9llo"), std::string::npos) << colours;

  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Read: h\xC3\xA9llo world"));
  // The last screen stays, the cursor shown on row 24.
  ASSERT_TRUE(WaitFor([&] { return tmux.Display("#{cursor_flag} #{cursor_y}") == "1 23"; }))
      << tmux.Display("#{cursor_flag} #{cursor_x} #{cursor_y}");
  EXPECT_EQ(ScreenRow(tmux.Capture(), 12).rfind("Type a line:        h\xC3\xA9llo world", 0), 0u);
}

TEST(RealTerminal, SigtermEndsTheInputAndGivesTheTerminalBackInNormalMode) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  // The pane starts in the session's directory: the pid and the modes land there.
  TmuxSession tmux(kDemo + " --alternate --pid-file pid; stty -a > stty; exec sleep 60");
  const std::string pid_file = tmux.Dir() + "/pid", stty = tmux.Dir() + "/stty";
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  tmux.Type("abc");
  ASSERT_TRUE(tmux.WaitForText("abc"));
  const int pid = std::atoi(FileContents(pid_file).c_str());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return !FileContents(stty).empty(); })) << tmux.Capture();
  const std::string modes = " " + FileContents(stty);
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos);
  EXPECT_NE(modes.find(" echo "), std::string::npos);
  EXPECT_NE(modes.find(" ixon"), std::string::npos);
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{alternate_on}"), "1 0");
  EXPECT_EQ(tmux.Capture().find("CONSOLE DEMO"), std::string::npos)
      << "the alternate screen was left";
}

TEST(RealTerminal, MonochromeDrawsReverseAndBrightWithoutColour) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  TmuxSession tmux("NO_COLOR=1 " + kDemo + "; exec sleep 60");
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  const std::string colours = tmux.Capture(true);
  // Only bold, reverse and the terminal's default colours (39, 49) are in use.
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (auto it = std::sregex_iterator(colours.begin(), colours.end(), sgr);
       it != std::sregex_iterator(); ++it) {
    std::stringstream params((*it)[1].str());
    for (std::string p; std::getline(params, p, ';');)
      EXPECT_TRUE(p == "0" || p == "1" || p == "7" || p == "22" || p == "27" || p == "39" ||
                  p == "49")
          << p << " in " << colours;
  }
  EXPECT_NE(colours.find("\x1b[1;7m   CONSOLE DEMO"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\x1b[1mType a line:"), std::string::npos);  // light green: bright
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Read:"));
  EXPECT_TRUE(WaitFor([&] { return tmux.Display("#{cursor_flag} #{cursor_y}") == "1 23"; }));
}

TEST(RealTerminal, ASmallerTerminalIsToldSoPlainly) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  TmuxSession tmux(kDemo + "; exec sleep 60", 80, 24);
  ASSERT_TRUE(tmux.WaitForText("80 x 24")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("needs at least 80 x 25"), std::string::npos);
  // Grown to 80 x 25, the screen is drawn in full.
  tmux.Command("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  EXPECT_EQ(ScreenRow(tmux.Capture(), 1), "   CONSOLE DEMO");
}

}  // namespace
}  // namespace tarno
