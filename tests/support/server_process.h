// SPDX-License-Identifier: MIT
#pragma once
// tarnoreq as a process for the tests that run the real program: a site (request
// directory, CD-ROM drive E:, node directory, configuration with one-second passes
// and an activity log) and the server started in it, headless, with its standard
// output and error kept in files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"

extern char** environ;

namespace tarno::test {

namespace server_process_fs = std::filesystem;

inline const std::string kProgram = std::string(TARNO_BIN_DIR) + "/tarnoreq";

inline bool WaitFor(const std::function<bool()>& condition, int seconds = 20, int poll_ms = 20) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return condition();
}

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The set-up of a sysop: a request directory, a CD-ROM drive E:, a node directory and
// a configuration with one-second passes and an activity log.
struct Site {
  ScratchDirectory dir;
  std::string requests = "REQ";
  std::string log = "ACT.LOG";

  Site() {
    for (const char* sub : {"REQ", "CD/FILES", "NODE"}) dir.MakeDirectory(sub);
    dir.Write("CD/FILES/GAME.ZIP", "the game\r\n");
  }
  std::string Path(const std::string& name) const { return dir / name; }
  void Configure() const {
    dir.Write("TARNOREQ.CFG",
              "REQS " + Path(requests) + "\r\nSCAN 1\r\nLOGS " + Path(log) + "\r\n");
  }
  // A node writes its request under a temporary name and renames it, as nodes do.
  void Request(const std::string& name, const std::string& source, const std::string& third) const {
    const std::string temp = "REQ/" + name.substr(0, 8) + ".TMP";
    dir.Write(temp, "COPY " + source + " " + Path("NODE") + "/" +
                        source.substr(source.rfind('\\') + 1) + "\r\nNODE 1\r\n" + third + "\r\n");
    server_process_fs::rename(Path(temp), Path("REQ/" + name));
  }
  // A request of any bytes, written under another name and renamed into place.
  void RawRequest(const std::string& name, const std::string& bytes) const {
    const std::string temp = "REQ/" + name.substr(0, 8) + ".NEW";
    dir.Write(temp, bytes);
    server_process_fs::rename(Path(temp), Path("REQ/" + name));
  }
  std::string Log() const { return dir.Read(log); }
};

// tarnoreq started in the site's directory, standard output and error to files, no
// standard input, drive E: mapped and COMSPEC unset.
class ServerProcess {
 public:
  explicit ServerProcess(const Site& site, const std::string& tag = "run") : site_(site) {
    out_ = site.Path(tag + ".out");
    err_ = site.Path(tag + ".err");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("TARNO_DRIVE_", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("TARNO_DRIVE_E=" + site.Path("CD"));
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string dir = site.dir.Path();
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      char* argv[] = {const_cast<char*>(kProgram.c_str()), nullptr};
      execve(kProgram.c_str(), argv, envp.data());
      _exit(127);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Waits for the end; the exit code, or 128 + the signal.
  int Wait(int seconds = 20) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int Stop() {
    kill(pid_, SIGTERM);
    return Wait();
  }
  std::string Output() const {
    return site_.dir.Read(server_process_fs::path(out_).filename().string());
  }
  std::string Errors() const {
    return site_.dir.Read(server_process_fs::path(err_).filename().string());
  }

 private:
  const Site& site_;
  std::string out_, err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace tarno::test
