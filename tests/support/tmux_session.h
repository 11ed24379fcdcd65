// SPDX-License-Identifier: MIT
#pragma once
// A real terminal for a test: a private tmux server (a -L name of its own, -f /dev/null
// so no user configuration counts) with one pane of 80 x 25, driven with send-keys and
// read back with capture-pane, as tmux's own regression tests do. tmux and ptys start
// at 80 x 24: the size is always asked for.
//
// The pane runs a script file with sh, so no shell between the test and the pane
// expands "$?" or a quote before the program has run. It starts in a temporary
// directory of the session's own (removed with it) and without NO_COLOR, so colours
// do not depend on the environment the tests run in; a script that wants monochrome
// sets NO_COLOR itself.

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/shell.h"

namespace tarno::test {

class TmuxSession {
 public:
  // True when tmux can be run here.
  static bool Installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  explicit TmuxSession(const std::string& script, int columns = 80, int rows = 25) {
    static std::atomic<int> counter{0};
    name_ = "tarno-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    char dir[] = "/tmp/tarno-tmux-XXXXXX";
    if (mkdtemp(dir) != nullptr) dir_ = dir;
    const std::string script_file = dir_ + "/pane.sh";
    {
      std::ofstream out(script_file);
      out << script << '\n';
    }
    const std::string pane = "exec env -u NO_COLOR sh " + Quote(script_file);
    const std::string start = "tmux " + Server() + " new-session -d -s main -x " +
                              std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
                              Quote(dir_) + " " + Quote(pane) + " 2>/dev/null";
    started_ = std::system(start.c_str()) == 0;
    if (started_) socket_ = Display("#{socket_path}");
  }
  ~TmuxSession() {
    Command("kill-server");
    if (!socket_.empty()) unlink(socket_.c_str());  // the server leaves its socket behind
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether the server and its pane came up.
  bool Started() const { return started_; }
  // The session's own directory, where the pane starts.
  const std::string& Dir() const { return dir_; }

  // Any tmux command on this server; what it printed.
  std::string Command(const std::string& arguments) {
    return Shell("tmux " + Server() + " " + arguments + " 2>/dev/null");
  }
  // The pane's text, one line a row; with colours: with its SGR sequences (-e).
  std::string Capture(bool colours = false) {
    return Command(std::string("capture-pane -p") + (colours ? " -e" : "") + " -t main");
  }
  // A format of the pane ("#{cursor_flag} #{alternate_on}"), without the line end.
  std::string Display(const std::string& format) {
    std::string out = Command("display-message -p -t main " + Quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Text sent at once, taken literally. False when tmux did not take it (a client that
  // could not reach its server on a loaded machine): the keys did not reach the pane.
  bool Type(const std::string& text) { return Run("send-keys -t main -l " + Quote(text)); }
  // Text sent one key at a time, as a person types it.
  bool TypeKeys(const std::string& text) {
    for (char c : text)
      if (!Type(std::string(1, c))) return false;
    return true;
  }
  // Keys by their tmux names ("Enter", "BSpace", "C-c", "Escape").
  bool Key(const std::string& keys) { return Run("send-keys -t main " + keys); }

  // Waits until the pane shows the text somewhere.
  bool WaitForText(const std::string& text, int seconds = 15) {
    return WaitFor([&] { return Capture().find(text) != std::string::npos; }, seconds);
  }

 private:
  std::string Server() const { return "-L " + name_ + " -f /dev/null"; }
  // A tmux command whose success counts.
  bool Run(const std::string& arguments) {
    return std::system(("tmux " + Server() + " " + arguments + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string name_;
  std::string dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace tarno::test
