// The console in a real terminal: tmux on a private server, 80 x 25, driven with
// send-keys and read back with capture-pane.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace tarno {
namespace {

// Runs the demo program in a tmux pane and checks the text, colours, cursor and terminal modes
// that result. The pane works at its own pace, so the tests wait for a text to appear before they
// type or compare. What tmux answers comes back through Run as plain text, and a failed tmux
// command looks like an empty screen. The shell in the pane ends in a long sleep, which keeps the
// pane readable after the demo has ended.
const std::string kDemo = std::string(TARNO_BIN_DIR) + "/../tests/console_demo";

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A quote cannot stand inside single quotes, so each one closes the text, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A missing file reads as empty, which lets the SIGTERM test poll for a file that the pane has yet
// to write.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One private tmux server with one pane, and a temporary directory of its own.
class Tmux {
 public:
  Tmux(const std::string& shell_command, int columns = 80, int rows = 25) {
    static int counter = 0;
    // The process number keeps test processes that run side by side on separate servers, the
    // counter the tests within one process.
    name_ = "tarno-console-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    char dir[] = "/tmp/tarno-console-XXXXXX";
    dir_ = mkdtemp(dir);
    // The command gets a second layer of quotes here: the shell behind popen strips this one, the
    // shell that tmux starts strips the caller's. NO_COLOR is removed so that an inherited setting
    // cannot change the colours.
    Tm("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
       Quote("env -u NO_COLOR " + shell_command));
  }
  ~Tmux() {
    Tm("kill-server");
    std::filesystem::remove_all(dir_);
  }
  std::string Tm(const std::string& args) {
    return Run("tmux -L " + name_ + " -f /dev/null " + args + " 2>/dev/null");
  }
  std::string Capture(bool colours = false) {
    return Tm(std::string("capture-pane -p") + (colours ? " -e" : ""));
  }
  std::string Display(const std::string& format) {
    std::string out = Tm("display-message -p " + Quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // With -l the text is sent as it is; without it a word such as Enter would be taken for a key.
  void Type(const std::string& text) { Tm("send-keys -l " + Quote(text)); }
  void Key(const std::string& key) { Tm("send-keys " + key); }
  // Waits (at most 10 s) until the condition holds.
  bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return Capture().find(text) != std::string::npos; });
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string name_;
  std::string dir_;
};

// Rows count from 1 here but from 0 in tmux, so a cursor_y of 11 is row 12.
std::string Row(const std::string& capture, int row) {
  std::istringstream in(capture);
  std::string line;
  for (int i = 0; i < row && std::getline(in, line);) ++i;
  return line;
}

TEST(RealTerminal, DrawsColoursAndBoxesEchoesAndLeavesTheScreenWithTheCursorShown) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux("sh -c " + Quote(kDemo + "; stty -a > done.txt; exec sleep 60"));
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 20 11");

  tmux.Type("h\xC3\xA9llo wxrld");  // UTF-8 é comes back as code page 437 130
  // Four steps back take off xrld and leave the w, so the next text completes the word world.
  tmux.Key("BSpace BSpace BSpace BSpace");
  tmux.Type("orld");
  ASSERT_TRUE(tmux.WaitForText("h\xC3\xA9llo world")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_EQ(Row(screen, 1), "   CONSOLE DEMO");
  EXPECT_EQ(Row(screen, 6), "\u2554" + [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\u2550";
    return s;
  }() + "\u2557");
  // The smileys and card suits are code page 437 characters 1 to 4, which a terminal would take
  // for control codes if they were sent unconverted.
  EXPECT_NE(Row(screen, 8).find("\u2502 Boxes \u263A\u263B\u2665\u2666 \u00E9t\u00E9"),
            std::string::npos)
      << Row(screen, 8);

  const std::string colours = tmux.Capture(true);
  EXPECT_NE(colours.find("\x1b[97m\x1b[44m   CONSOLE DEMO"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\x1b[93mBoxes"), std::string::npos);
  // DOS numbers blue 1 and red 4 where the terminal has blue 4 and red 1, so colour 1 is 34 and
  // colour 4 is 31. Colours 8 to 15 are the bright ones, 90 to 97.
  for (const char* sample : {"\x1b[34m01", "\x1b[32m02", "\x1b[36m03", "\x1b[31m04",
                             "\x1b[35m05", "\x1b[33m06", "\x1b[37m07", "\x1b[90m08",
                             "\x1b[94m09", "\x1b[92m10", "\x1b[96m11", "\x1b[91m12",
                             "\x1b[95m13", "\x1b[93m14", "\x1b[97m15"})
    EXPECT_NE(colours.find(sample), std::string::npos) << sample;
  // The echo in blue on light grey (a blank shows only its background, so tmux may
  // give the blank between the words another foreground).
  EXPECT_NE(colours.find("\x1b[34m\x1b[47mh\xC3\xA9llo"), std::string::npos) << colours;

  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitForText("Read: h\xC3\xA9llo world"));
  // The last screen stays, the cursor shown on row 24.
  ASSERT_TRUE(tmux.WaitFor([&] { return tmux.Display("#{cursor_flag} #{cursor_y}") == "1 23"; }))
      << tmux.Display("#{cursor_flag} #{cursor_x} #{cursor_y}");
  EXPECT_EQ(Row(tmux.Capture(), 12).rfind("Type a line:        h\xC3\xA9llo world", 0), 0u);
}

TEST(RealTerminal, SigtermEndsTheInputAndGivesTheTerminalBackInNormalMode) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  char dir[] = "/tmp/tarno-sigterm-XXXXXX";
  const std::string out = mkdtemp(dir);
  const std::string pid_file = out + "/pid", stty = out + "/stty";
  Tmux tmux("sh -c " + Quote(kDemo + " --alternate --pid-file " + pid_file + "; stty -a > " +
                             stty + "; exec sleep 60"));
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  // No Enter follows, so the signal arrives while the line is still being read.
  tmux.Type("abc");
  ASSERT_TRUE(tmux.WaitForText("abc"));
  const int pid = std::atoi(ReadFile(pid_file).c_str());
  // An unreadable file gives 0, and kill with 0 would signal the test's own process group.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // The shell creates the file before stty has written to it, so its existence alone would not do.
  ASSERT_TRUE(tmux.WaitFor([&] { return !ReadFile(stty).empty(); })) << tmux.Capture();
  // The added blank lets a mode at the very start match too; the blank before icanon tells it from
  // -icanon.
  const std::string modes = " " + ReadFile(stty);
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos);
  EXPECT_NE(modes.find(" echo "), std::string::npos);
  EXPECT_NE(modes.find(" ixon"), std::string::npos);
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{alternate_on}"), "1 0");
  EXPECT_EQ(tmux.Capture().find("CONSOLE DEMO"), std::string::npos)
      << "the alternate screen was left";
  std::filesystem::remove_all(out);
}

TEST(RealTerminal, MonochromeDrawsReverseAndBrightWithoutColour) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  // NO_COLOR is set by the inner shell, after env has removed the inherited one.
  Tmux tmux("sh -c " + Quote("NO_COLOR=1 " + kDemo + "; exec sleep 60"));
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
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.Display("#{cursor_flag} #{cursor_y}") == "1 23"; }));
}

TEST(RealTerminal, ASmallerTerminalIsToldSoPlainly) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux("sh -c " + Quote(kDemo + "; exec sleep 60"), 80, 24);
  ASSERT_TRUE(tmux.WaitForText("80 x 24")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("needs at least 80 x 25"), std::string::npos);
  // Grown to 80 x 25, the screen is drawn in full.
  tmux.Tm("resize-window -x 80 -y 25");
  // The demo was not restarted: the same process must notice the new size by itself.
  ASSERT_TRUE(tmux.WaitForText("Type a line:")) << tmux.Capture();
  EXPECT_EQ(Row(tmux.Capture(), 1), "   CONSOLE DEMO");
}

}  // namespace
}  // namespace tarno
