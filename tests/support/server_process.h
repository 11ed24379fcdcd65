// SPDX-License-Identifier: MIT
#pragma once
// tarnoreq as a process for the tests that run the real program: a site (request
// directory, CD-ROM drive E:, node directory, configuration with one-second passes
// and an activity log) and the server started in it or in any directory, headless,
// with its standard output and error kept in files.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/private_host_directories.h"
#include "support/programs.h"
#include "support/scratch_directory.h"
#include "support/shell.h"

extern char** environ;

namespace tarno::test {

namespace server_process_fs = std::filesystem;

inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The date blocks in an activity log: a date line starts each, the start-up writes the
// first one and each new day one more.
inline int DateBlocks(const std::string& log) { return Count(log, "\nDate: "); }

// The set-up of a sysop: a request directory, a CD-ROM drive E:, a node directory and
// a configuration with one-second passes and an activity log. Drive C: is the site
// itself (the nodes' drive): requests name C:\NODE\... as their destination.
struct Site {
  ScratchDirectory dir;
  // The site's own lock and state directories (TARNO_LOCK_DIR and TARNO_STATE_DIR of its
  // servers), made as the package makes /run/tarno and /var/lib/tarno, outside the site
  // so that no snapshot sees them.
  ScratchDirectory lockParent;
  std::string requests = "REQ";
  std::string log = "ACT.LOG";

  Site() {
    for (const char* sub : {"REQ", "CD/FILES", "NODE"}) dir.MakeDirectory(sub);
    dir.Write("CD/FILES/GAME.ZIP", "the game\r\n");
    chmod(lockParent.Path().c_str(), 0711);
    MakeServiceDirectory(LockDir());
    MakeServiceDirectory(StateDir());
  }
  std::string LockDir() const { return lockParent / "locks"; }
  std::string StateDir() const { return lockParent / "state"; }
  std::string Path(const std::string& name) const { return dir / name; }
  // The log in a directory of its own, for tests that take the directory away.
  void LogInDirectory(const std::string& directory) {
    log = directory + "/ACT.LOG";
    dir.MakeDirectory(directory);
  }
  // `extra`: further lines, each ended by CR LF ("HOST ON\r\n").
  void Configure(const std::string& extra = "") const {
    dir.Write("TARNOREQ.CFG",
              "REQS " + Path(requests) + "\r\nSCAN 1\r\nLOGS " + Path(log) + "\r\n" + extra);
  }
  // A node writes its request under a temporary name and renames it, as nodes do.
  void Request(const std::string& name, const std::string& source, const std::string& third) const {
    const std::string temp = "REQ/" + name.substr(0, 8) + ".TMP";
    dir.Write(temp, "COPY " + source + " C:\\NODE\\" + source.substr(source.rfind('\\') + 1) +
                        "\r\nNODE 1\r\n" + third + "\r\n");
    server_process_fs::rename(Path(temp), Path("REQ/" + name));
  }
  // A request of any bytes, written under another name and renamed into place.
  void RawRequest(const std::string& name, const std::string& bytes) const {
    const std::string temp = "REQ/" + name.substr(0, 8) + ".NEW";
    dir.Write(temp, bytes);
    server_process_fs::rename(Path(temp), Path("REQ/" + name));
  }
  std::string Log() const { return dir.Read(log); }
  // The server last started on the site (by ServerProcess) is past its start-up: the
  // log has one more date block than when it was started. That block comes after the
  // requests from before the start are dropped, so a request written now is served.
  bool Started() const { return DateBlocks(Log()) > dateBlocksAtStart; }
  mutable int dateBlocksAtStart = 0;
  // Further variables of the servers started on the site ("TARNO_DRIVE_B=...").
  std::vector<std::string> environment;
};

// Every file (with its bytes), directory and link below the site, but the server's
// own outputs and its own files in the request directory (note, lock).
inline std::map<std::string, std::string> SnapshotOnce(const Site& site) {
  std::map<std::string, std::string> files;
  for (const auto& entry : server_process_fs::recursive_directory_iterator(site.dir.Path())) {
    const std::string name = entry.path().lexically_relative(site.dir.Path()).string();
    if (name == site.log || name.ends_with(".out") || name.ends_with(".err") ||
        name.starts_with("REQ/TARNOREQ."))
      continue;
    if (entry.is_symlink()) {
      files[name] = "-> " + server_process_fs::read_symlink(entry.path()).string();
    } else {
      files[name] = entry.is_directory() ? "<dir>" : site.dir.Read(name);
    }
  }
  return files;
}

// The server may be making or removing its own files while the tree is walked: a walk
// that meets a file that is gone is walked again.
inline std::map<std::string, std::string> Snapshot(const Site& site) {
  for (int attempt = 0;; ++attempt) {
    try {
      return SnapshotOnce(site);
    } catch (const server_process_fs::filesystem_error&) {
      if (attempt == 4) throw;
    }
  }
}

// A request line with the site's directories put in, as DOS paths on drive C: (the
// site): %N the node directory, %R the request directory, %S the site itself; %H the
// site as a host path.
inline std::string Expand(std::string text, const Site& site) {
  const std::pair<const char*, std::string> marks[] = {
      {"%N", "C:\\NODE"}, {"%R", "C:\\REQ"}, {"%S", "C:"}, {"%H", site.dir.Path()}};
  for (const auto& [mark, value] : marks)
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, value);
  return text;
}

// The name of the i-th of a table of requests (below 10,000): LAN10000.REQ on.
inline std::string RequestName(std::size_t i) {
  const std::string number = std::to_string(i);
  return "LAN1" + std::string(4 - number.size(), '0') + number + ".REQ";
}

// Drive E: the site's CD-ROM, drive C: the site itself, its lock and state directories,
// and what the site adds.
inline std::vector<std::string> SiteVariables(const Site& site) {
  std::vector<std::string> variables = {
      "TARNO_DRIVE_E=" + site.Path("CD"), "TARNO_DRIVE_C=" + site.dir.Path(),
      "TARNO_LOCK_DIR=" + site.LockDir(), "TARNO_STATE_DIR=" + site.StateDir()};
  variables.insert(variables.end(), site.environment.begin(), site.environment.end());
  return variables;
}

// tarnoreq started in a directory, standard output and error to files there, no
// standard input, COMSPEC and the test's own drive mappings left out.
class ServerProcess {
 public:
  // In the site's directory, with drive E: mapped to its CD-ROM, drive C: to the site
  // itself and the site's lock directory; `arguments` for the program, `as_user` a user
  // id to run as, with its own group (root only).
  explicit ServerProcess(const Site& site, const std::string& tag = "run",
                         std::vector<std::string> arguments = {},
                         std::optional<uid_t> as_user = std::nullopt)
      : ServerProcess(site.dir.Path(), tag, SiteVariables(site), std::move(arguments), as_user) {
    site.dateBlocksAtStart = dateBlocksAtStart_;
  }
  ServerProcess(const std::string& dir, const std::string& tag,
                std::vector<std::string> extra_env = {}, std::vector<std::string> arguments = {},
                std::optional<uid_t> as_user = std::nullopt)
      : out_(dir + "/" + tag + ".out"),
        err_(dir + "/" + tag + ".err"),
        log_(ConfiguredLog(dir)),
        dateBlocksAtStart_(LogDateBlocks()) {
    EXPECT_TRUE(ProgramBuilt(kServerProgram));
    // The test program's own lock and state directories are kept unless the call
    // names others.
    const auto named = [&extra_env](const std::string& entry) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      for (const std::string& extra : extra_env)
        if (extra.rfind(name, 0) == 0) return true;
      return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("COMSPEC=", 0) == 0 || entry.rfind("TARNO_DRIVE_", 0) == 0 || named(entry))
        continue;
      env.push_back(entry);
    }
    for (std::string& entry : extra_env) env.push_back(std::move(entry));
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(kServerProgram.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The user's own group (its primary one), or its id where it has no entry.
    gid_t as_group = as_user ? static_cast<gid_t>(*as_user) : 0;
    if (const passwd* entry = as_user ? getpwuid(*as_user) : nullptr) as_group = entry->pw_gid;
    pid_ = fork();
    if (pid_ == 0) {
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      if (as_user && (setgroups(0, nullptr) != 0 || setgid(as_group) != 0 || setuid(*as_user) != 0))
        _exit(125);
      execve(kServerProgram.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True once the start-up is over and the server waits for requests: the log that its
  // configuration names has a date block more than before the start. Nothing else
  // tells: the idle status is noted before the requests from before the start are
  // dropped, and nothing is noted after. A test that waits for the start configures a
  // log; the wait allows for a machine under load.
  bool WaitStarted(int seconds = 30) {
    if (log_.empty()) {
      ADD_FAILURE() << "no LOGS line in the configuration: the end of the start-up is not seen";
      return false;
    }
    WaitFor([&] { return LogDateBlocks() > dateBlocksAtStart_ || Ended(); }, seconds, 10);
    return LogDateBlocks() > dateBlocksAtStart_ && !Ended();
  }
  bool Ended() {
    if (ended_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  // Waits for the end; the exit code (128 + the signal), or -1 when it has not ended
  // in time.
  int Wait(int seconds = 20) {
    WaitFor([&] { return Ended(); }, seconds, 5);
    return ended_ ? code_ : -1;
  }
  void Signal(int signal) const { kill(pid_, signal); }
  int Stop() {
    Signal(SIGTERM);
    return Wait();
  }
  std::string Output() const { return FileContents(out_); }
  std::string Errors() const { return FileContents(err_); }

 private:
  // The bytes of a file that tests may make a FIFO, a device or a directory: only a
  // plain file is read.
  static std::string PlainFileContents(const std::string& path) {
    std::error_code error;
    return server_process_fs::is_regular_file(path, error) ? FileContents(path) : std::string();
  }
  // The host path on the LOGS line of dir/TARNOREQ.CFG (below dir when relative); empty
  // without one.
  static std::string ConfiguredLog(const std::string& dir) {
    std::istringstream lines(PlainFileContents(dir + "/TARNOREQ.CFG"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 5 && (line.starts_with("LOGS ") || line.starts_with("logs ")))
        return line[5] == '/' ? line.substr(5) : dir + "/" + line.substr(5);
    }
    return {};
  }

  int LogDateBlocks() const { return log_.empty() ? 0 : DateBlocks(PlainFileContents(log_)); }

  std::string out_, err_;
  std::string log_;
  int dateBlocksAtStart_ = 0;
  pid_t pid_ = -1;
  bool ended_ = false;
  int code_ = -1;
};

// After requests that must all be refused: a good request is still served, and the
// site is as `before` but for the file it delivers.
inline void ExpectServesTheNextAndChangedNothing(const Site& site, ServerProcess& server,
                                                 const std::map<std::string, std::string>& before) {
  site.Request("LAN20000.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  // The file is handed over before its request is deleted: both are waited for.
  ASSERT_TRUE(WaitFor([&] {
    return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n" && !site.dir.Exists("REQ/LAN20000.REQ");
  })) << server.Errors()
      << server.Output();
  auto after = Snapshot(site);
  after.erase("NODE/GAME.ZIP");
  EXPECT_EQ(after, before);
}

// Tests of the real program; they fail where it has not been built.
class ServerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ProgramBuilt(kServerProgram)); }
};

}  // namespace tarno::test
