// SPDX-License-Identifier: MIT
// Locks, through the real program: the lock that keeps a second server off a request
// directory, against a node that locks the directory itself or puts files under the
// lock's name, and the waits for files that another program holds locked, which a
// stop ends within a second.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using Locks = ServerProgramTest;

// An exclusive open file description lock, as another DOS program's open holds one.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Seconds from a SIGTERM to the end of the process; the exit code through `code`.
double SecondsToStop(ServerProcess& server, int& code) {
  const auto start = std::chrono::steady_clock::now();
  kill(server.Pid(), SIGTERM);
  code = server.Wait(10);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(Locks, ANodesLockOnTheRequestDirectoryOrFileUnderTheLocksNameKeepsNoServerOut) {
  Site site;
  site.dir.Write("NODE2/VICTIM.DAT", "node 2's file\r\n");
  site.Configure();
  // Any node that can list the request directory can open it and lock it.
  const int held = open(site.Path("REQ").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string lock = site.Path("REQ/TARNOREQ.LCK");
  const std::vector<std::pair<const char*, std::function<void()>>> squats = {
      {"a link to another node's file",
       [&] { fs::create_symlink(site.Path("NODE2/VICTIM.DAT"), lock); }},
      {"a file others may open", [&] { site.dir.Write("REQ/TARNOREQ.LCK", "mine\r\n"); }},
      {"a directory", [&] { fs::create_directory(lock); }},
  };
  int round = 0;
  for (const auto& [what, plant] : squats) {
    SCOPED_TRACE(what);
    fs::remove_all(lock);
    plant();
    site.dir.Write(site.log, "");
    const auto before = Snapshot(site);
    ServerProcess server(site, "round" + std::to_string(round));
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

    const std::string name = "LAN0000" + std::to_string(round) + ".REQ";
    site.Request(name, "E:\\FILES\\GAME.ZIP", "GOOD");
    ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; }))
        << server.Errors() << server.Output();
    EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\n");
    auto after = Snapshot(site);
    after.erase("NODE/GAME.ZIP");
    EXPECT_EQ(after, before);
    EXPECT_EQ(site.dir.Read("NODE2/VICTIM.DAT"), "node 2's file\r\n");
    struct stat st {};
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "no other user can open it";
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    fs::remove(site.Path("NODE/GAME.ZIP"));
    ++round;
  }
  close(held);
}

TEST_F(Locks, ASecondServerOnTheSameRequestDirectoryIsRefused) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  const std::string lock_before = site.dir.Read("REQ/TARNOREQ.LCK");

  // A second server on the same configuration: refused before it touches anything.
  ServerProcess second(site, "second");
  EXPECT_EQ(second.Wait(), 5) << second.Errors();
  EXPECT_NE(second.Errors().find("another tarnoreq serves the request directory"),
            std::string::npos)
      << second.Errors();
  // The first one goes on serving, its lock as it was.
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; })) << server.Errors();
  EXPECT_EQ(site.dir.Read("REQ/TARNOREQ.LCK"), lock_before);
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

TEST_F(Locks, StopEndsEveryWaitWithinASecond) {
  struct Wait {
    const char* what;
    const char* status;  // in the journal once the wait runs
  };
  for (const Wait& wait :
       {Wait{"configuration busy", "TARNOREQ.CFG busy"}, Wait{"log busy", "ACT.LOG busy"},
        Wait{"request locked", "Processing LAN00001.REQ"},
        Wait{"scan interval", "Press ESC to Terminate *\n"}}) {
    SCOPED_TRACE(wait.what);
    Site site;
    site.Configure();
    const std::string what = wait.what;
    std::unique_ptr<HeldLock> lock;
    if (what == "configuration busy") lock = std::make_unique<HeldLock>(site.Path("TARNOREQ.CFG"));
    if (what == "scan interval")
      site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 600\r\n");
    ServerProcess server(site);
    if (what == "log busy" || what == "request locked") {
      ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
      // Locked before the server can see the request.
      site.dir.Write("REQ/LAN00001.NEW", "COPY E:\\FILES\\GAME.ZIP " + site.Path("NODE") +
                                             "/GAME.ZIP\r\n\r\nCALLER\r\n");
      lock =
          std::make_unique<HeldLock>(site.Path(what == "log busy" ? site.log : "REQ/LAN00001.NEW"));
      fs::rename(site.Path("REQ/LAN00001.NEW"), site.Path("REQ/LAN00001.REQ"));
    }
    if (lock) {
      ASSERT_TRUE(lock->Held());
    }
    ASSERT_TRUE(WaitFor([&] { return server.Output().find(wait.status) != std::string::npos; }))
        << server.Output();
    int code = -1;
    EXPECT_LT(SecondsToStop(server, code), 1.5);
    EXPECT_EQ(code, 0) << server.Errors();
    EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
  }
}

}  // namespace
}  // namespace tarno::test
