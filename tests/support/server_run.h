// SPDX-License-Identifier: MIT
#pragma once
// tarnoreq as a bare process for tests: started in a directory, headless (standard output
// and error to files there, no standard input), COMSPEC and the drive mappings of the
// test's own environment left out.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarno::test {

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000,
                      int poll_ms = 10) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return condition();
}

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ServerRun {
 public:
  static std::string Program() { return std::string(TARNO_BIN_DIR) + "/tarnoreq"; }

  ServerRun(const std::string& dir, const std::string& tag, std::vector<std::string> extra_env = {})
      : out_(dir + "/" + tag + ".out"), err_(dir + "/" + tag + ".err") {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("TARNO_DRIVE_", 0) == 0) continue;
      env.push_back(entry);
    }
    for (std::string& entry : extra_env) env.push_back(std::move(entry));
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string program = Program();
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~ServerRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerRun(const ServerRun&) = delete;
  ServerRun& operator=(const ServerRun&) = delete;

  // True once the idle status is in the journal and the start-up is over: the server
  // waits for requests. (The status is noted just before the requests that were there
  // at the start are deleted; a moment later that is done.)
  bool WaitStarted(int milliseconds = 10000) {
    const bool noted = WaitUntil(
        [&] { return Output().find("Press ESC") != std::string::npos || Ended(); }, milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return noted && !Ended();
  }
  bool Ended() {
    if (ended_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // The exit code (128 + the signal), or -1 when it has not ended in time.
  int Wait(int milliseconds = 20000) {
    WaitUntil([&] { return Ended(); }, milliseconds, 5);
    return ended_ ? code_ : -1;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  std::string Output() const { return FileText(out_); }
  std::string Errors() const { return FileText(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

}  // namespace tarno::test
