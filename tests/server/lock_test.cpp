// SPDX-License-Identifier: MIT
// Locks, through the real program: the lock that keeps a second server off a request
// directory, whatever user runs it, against a node that locks the directory itself or
// plays with files in it, and following the directory when it is made again; and the
// waits for files that another program holds locked, which a stop ends within a second.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/host_directory_lock.h"
#include "support/server_process.h"
#include "support/small_disc.h"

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

// The lock is not in the request directory: what a node does there (locking the
// directory itself, deleting or planting a TARNOREQ.LCK) neither keeps a server out
// nor lets a second one in.
TEST_F(Locks, NothingANodeDoesInTheRequestDirectoryTouchesTheLock) {
  Site site;
  site.dir.Write("NODE2/VICTIM.DAT", "node 2's file\r\n");
  site.Configure();
  const int held = open(site.Path("REQ").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string planted = site.Path("REQ/TARNOREQ.LCK");
  const std::vector<std::pair<const char*, std::function<void()>>> squats = {
      {"a link to another node's file",
       [&] { fs::create_symlink(site.Path("NODE2/VICTIM.DAT"), planted); }},
      {"a file", [&] { site.dir.Write("REQ/TARNOREQ.LCK", "mine\r\n"); }},
      {"a directory", [&] { fs::create_directory(planted); }},
  };
  int round = 0;
  for (const auto& [what, plant] : squats) {
    SCOPED_TRACE(what);
    fs::remove_all(planted);
    plant();
    site.dir.Write(site.log, "");
    ServerProcess server(site, "round" + std::to_string(round));
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    // The node takes its planted file away again, or replaces it: no second server.
    fs::remove_all(planted);
    site.dir.Write("REQ/TARNOREQ.LCK", "");
    ServerProcess second(site, "second" + std::to_string(round));
    EXPECT_EQ(second.Wait(), 5) << second.Errors();

    const std::string name = "LAN0000" + std::to_string(round) + ".REQ";
    site.Request(name, "E:\\FILES\\GAME.ZIP", "GOOD");
    ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; }))
        << server.Errors() << server.Output();
    EXPECT_EQ(site.dir.Read("NODE2/VICTIM.DAT"), "node 2's file\r\n");
    EXPECT_EQ(site.dir.Read("REQ/TARNOREQ.LCK"), "") << "the node's file, left as it is";
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    fs::remove(site.Path("NODE/GAME.ZIP"));
    ++round;
  }
  close(held);
}

// The lock file of the site's request directory as it is now.
std::string LockFileOf(const Site& site) {
  struct stat st {};
  if (stat(site.Path("REQ").c_str(), &st) != 0) return {};
  return site.LockDir() + "/" + HostLockFileName("tarnoreq", st.st_dev, st.st_ino);
}

// Whatever a local user could do to the lock directory or to a name in it: a directory
// every user may write into (as /run/lock was), one whose group may remove each other's
// files, one that is full, and a lock's name taken by something that is no lock file. The
// server refuses to start at once (exit 5), with a line that names the directory or the
// file and says what is wrong; it waits on nothing and changes nothing (the request left
// from before stays), and so does the check.
TEST_F(Locks, ALockDirectoryOrALockNameOthersCouldUseIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<void(Site&, const std::string& lock_file)> make;
    const char* said;
  };
  const auto squat_file = [](const std::string& lock_file, mode_t mode) {
    const int fd = open(lock_file.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    close(fd);
    chmod(lock_file.c_str(), mode);
  };
  std::unique_ptr<SmallDisc> full;
  const std::vector<Case> cases = {
      {"writable by every user, sticky as /run/lock",
       [](Site& site, const std::string&) { chmod(site.LockDir().c_str(), 01777); },
       ": every user may write into it"},
      {"writable by its group without the sticky bit",
       [](Site& site, const std::string&) { chmod(site.LockDir().c_str(), 0770); },
       ": its group may remove every lock in it"},
      {"a link under the lock's name",
       [](Site& site, const std::string& lock_file) {
         fs::create_symlink(site.Path("TARNOREQ.CFG"), lock_file);
       },
       ": a link, not a lock file"},
      {"a FIFO under the lock's name",
       [](Site&, const std::string& lock_file) { mkfifo(lock_file.c_str(), 0644); },
       ": a FIFO, not a lock file"},
      {"a file others cannot read",
       [&](Site&, const std::string& lock_file) { squat_file(lock_file, 0600); },
       ": of mode 0600, not 0644, not a lock file"},
      {"a file of two links",
       [&](Site& site, const std::string& lock_file) {
         squat_file(lock_file, 0644);
         fs::create_hard_link(lock_file, site.LockDir() + "/OTHER");
       },
       ": a file of 2 links, not a lock file"},
      {"a full lock directory",
       [&](Site& site, const std::string&) {
         full = std::make_unique<SmallDisc>(site.LockDir(), "64k,nr_inodes=1,mode=3770");
       },
       ": No space left on device (the lock directory is full)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.Configure();
    site.dir.Write("REQ/LAN00001.REQ", "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\n");
    struct stat req {};
    ASSERT_EQ(stat(site.Path("REQ").c_str(), &req), 0);
    const std::string lock_file =
        site.LockDir() + "/" + HostLockFileName("tarnoreq", req.st_dev, req.st_ino);
    c.make(site, lock_file);
    if (full && !full->Mounted()) {
      full.reset();
      continue;  // no tmpfs to fill here: the other cases still tell
    }
    const auto before = Snapshot(site);
    ServerProcess server(site);
    EXPECT_EQ(server.Wait(), 5) << server.Errors();
    EXPECT_NE(server.Errors().find(c.said), std::string::npos) << server.Errors();
    EXPECT_NE(server.Errors().find("not started (nothing was changed)"), std::string::npos)
        << server.Errors();
    ServerProcess check(site, "check", {"--check"});
    EXPECT_EQ(check.Wait(), 2) << check.Output();  // a start would not serve
    EXPECT_NE(check.Output().find(c.said), std::string::npos) << check.Output();
    auto after = Snapshot(site);
    for (const char* ours : {"run.out", "run.err", "check.out", "check.err"}) after.erase(ours);
    EXPECT_EQ(after, before) << "nothing of the site changed";
    full.reset();
  }
}

// A local user outside the service's group can neither make a name in the lock
// directory nor remove a running server's lock, so a second server is still refused.
TEST_F(Locks, AUserOutsideTheGroupCanNeitherSquatNorRemoveALock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  constexpr uid_t kOutsider = 65533;  // in no group of the lock directory
  Site site;
  site.Configure();
  const auto as_outsider = [](const std::function<bool()>& act) {
    const pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kOutsider) != 0 || setuid(kOutsider) != 0) _exit(2);
      _exit(act() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  struct stat req {};
  ASSERT_EQ(stat(site.Path("REQ").c_str(), &req), 0);
  const std::string lock_file =
      site.LockDir() + "/" + HostLockFileName("tarnoreq", req.st_dev, req.st_ino);
  EXPECT_EQ(as_outsider([&] { return mkfifo(lock_file.c_str(), 0644) == 0; }), 1);
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  EXPECT_EQ(as_outsider([&] { return unlink(lock_file.c_str()) == 0; }), 1);
  EXPECT_EQ(as_outsider([&] {
              const int fd = open(lock_file.c_str(), O_RDONLY);
              return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            }),
            1)
      << "a lock of another user's reading is no lock on the held file";
  ServerProcess second(site, "second");
  EXPECT_EQ(second.Wait(), 5) << second.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_TRUE(fs::is_empty(site.LockDir())) << "a server that ends cleanly leaves no lock file";
}

// A server of another user of the service's group (bbs) serves the directory: a root
// server started beside it is refused before it touches anything, and the first one's
// waiting request and log stay its own; root's server in turn keeps the other user's
// out. The site's lock directory is its own: no lock file of another run is there.
TEST_F(Locks, AServerOfAnotherUserIsNeverDisplacedByRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
  constexpr uid_t kNobody = 65534;
  Site site;
  for (const char* dir : {"", "REQ", "NODE"}) chmod(site.Path(dir).c_str(), 0777);
  chmod(site.dir.Path().c_str(), 0777);
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 60\r\nLOGS " +
                                     site.Path(site.log) + "\r\n");
  ServerProcess bbs(site, "bbs", {}, kNobody);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << bbs.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "WAITING");  // a minute away
  const std::string lock = LockFileOf(site);
  struct stat before {};
  ASSERT_EQ(stat(lock.c_str(), &before), 0);
  EXPECT_EQ(before.st_uid, kNobody);

  ServerProcess root(site, "root");
  EXPECT_EQ(root.Wait(), 5) << root.Errors();
  EXPECT_NE(root.Errors().find("another tarnoreq (process " + std::to_string(bbs.Pid()) +
                               ") serves the request directory " + site.Path("REQ")),
            std::string::npos)
      << root.Errors();
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ")) << "no start deleted the waiting request";
  EXPECT_EQ(Count(site.Log(), "File Scan Start"), 1) << site.Log();
  struct stat after {};
  ASSERT_EQ(stat(lock.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the holder's lock file is not replaced";
  EXPECT_EQ(after.st_uid, kNobody);
  ServerProcess again(site, "again", {}, kNobody);
  EXPECT_EQ(again.Wait(), 5) << again.Errors();

  EXPECT_EQ(bbs.Stop(), 0) << bbs.Errors();
  ServerProcess root_now(site, "root-now");
  ASSERT_TRUE(root_now.WaitStarted()) << root_now.Errors();
  ServerProcess bbs_now(site, "bbs-now", {}, kNobody);
  EXPECT_EQ(bbs_now.Wait(), 5) << bbs_now.Errors();
  EXPECT_NE(bbs_now.Errors().find("(process " + std::to_string(root_now.Pid()) + ")"),
            std::string::npos)
      << bbs_now.Errors();
  EXPECT_EQ(root_now.Stop(), 0) << root_now.Errors();
  EXPECT_TRUE(fs::is_empty(site.LockDir())) << "servers that ended cleanly leave no lock file";
}

// Whether a server holds the file open for writing now (its exclusive lock).
bool HeldForWriting(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(fd);
  return held;
}

// Whether the process has come to a stop (a stop signal is taken a moment later).
bool Stopped(pid_t pid) {
  // Read as a stream: the files of /proc have no size.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// The lock follows the directory: one removed and made again is locked again by its
// server, or, when another server was quicker, the first one ends with 5.
TEST_F(Locks, ARequestDirectoryMadeAgainIsLockedAgainOrTheServerEnds) {
  Site site;
  site.Configure();
  ServerProcess first(site, "first");
  ASSERT_TRUE(first.WaitStarted()) << first.Errors();
  const auto make_again = [&] {
    fs::rename(site.Path("REQ"), site.Path("OLD"));  // never the old one's inode
    site.dir.MakeDirectory("REQ");
    fs::remove_all(site.Path("OLD"));
  };
  make_again();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(LockFileOf(site)); })) << first.Errors();
  ServerProcess second(site, "second");
  EXPECT_EQ(second.Wait(), 5) << second.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "AFTER");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; })) << first.Errors();

  // Made again while the first server sleeps; a third takes the new directory first.
  // It sleeps with its log closed: a log it held would keep the third from starting.
  for (;;) {
    ASSERT_TRUE(WaitFor([&] { return !HeldForWriting(site.Path(site.log)); }));
    first.Signal(SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return Stopped(first.Pid()); }));
    if (!HeldForWriting(site.Path(site.log))) break;
    first.Signal(SIGCONT);
  }
  make_again();
  ServerProcess third(site, "third");
  ASSERT_TRUE(third.WaitStarted()) << third.Errors();
  first.Signal(SIGCONT);
  EXPECT_EQ(first.Wait(), 5) << first.Errors();
  EXPECT_NE(first.Errors().find("another tarnoreq (process " + std::to_string(third.Pid()) +
                                ") serves the request directory"),
            std::string::npos)
      << first.Errors();
  EXPECT_NE(first.Errors().find("this server ends"), std::string::npos) << first.Errors();
  EXPECT_EQ(Count(site.Log(), "Scan Terminated"), 1) << "the first one's end block";
  EXPECT_EQ(third.Stop(), 0) << third.Errors();
}

// The attack on the lock as a node makes it: the lock file deleted from the request
// directory, then the directory itself moved away and made again with the waiting
// request put back. A second server started then ends with 5, and its start drops
// nothing of the first one's: the waiting request stays for the first server.
TEST_F(Locks, ANodeThatDeletesTheLockAndMakesTheDirectoryAgainLetsNoSecondServerIn) {
  Site site;
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 60\r\nLOGS " +
                                     site.Path(site.log) + "\r\n");
  ServerProcess first(site, "first");
  ASSERT_TRUE(first.WaitStarted()) << first.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "WAITING");  // a minute away
  std::error_code ignored;
  fs::remove(site.Path("REQ/TARNOREQ.LCK"), ignored);
  fs::rename(site.Path("REQ"), site.Path("OLD"));
  site.dir.MakeDirectory("REQ");
  fs::rename(site.Path("OLD/LAN00001.REQ"), site.Path("REQ/LAN00001.REQ"));
  fs::remove_all(site.Path("OLD"));
  ASSERT_TRUE(WaitFor([&] { return fs::exists(LockFileOf(site)); })) << first.Errors();
  ServerProcess second(site, "second");
  EXPECT_EQ(second.Wait(), 5) << second.Errors();
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ")) << "the second start dropped the request";
  EXPECT_EQ(Count(site.Log(), "File Scan Start"), 1) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ Error"), 0) << site.Log();
  EXPECT_EQ(first.Stop(), 0) << first.Errors();
}

// A READ that moves a server onto a directory another one serves ends it, after its
// end block, naming the directory and the other one's process id.
TEST_F(Locks, AReadOntoADirectoryAnotherServesEndsTheServer) {
  Site first_site, second_site;
  first_site.Configure();
  ServerProcess first(first_site, "first");
  ASSERT_TRUE(first.WaitStarted()) << first.Errors();
  const std::string config = "SCAN 1\r\nLOGS " + second_site.Path(second_site.log) + "\r\nLGOF " +
                             second_site.Path("SERVER") + "\r\n";
  second_site.dir.Write("TARNOREQ.CFG", "REQS " + second_site.Path("REQ") + "\r\n" + config);
  ServerProcess second(
      second_site.dir.Path(), "second",
      {"TARNO_DRIVE_E=" + second_site.Path("CD"), "TARNO_LOCK_DIR=" + first_site.LockDir()});
  ASSERT_TRUE(second.WaitStarted()) << second.Errors();
  second_site.dir.Write("TARNOREQ.CFG", "REQS " + first_site.Path("REQ") + "\r\n" + config);
  second_site.dir.Write("SERVER.SVY", "READ\r\n");
  EXPECT_EQ(second.Wait(), 5) << second.Errors();
  EXPECT_NE(second.Errors().find("another tarnoreq (process " + std::to_string(first.Pid()) +
                                 ") serves the request directory " + first_site.Path("REQ") +
                                 "; this server ends"),
            std::string::npos)
      << second.Errors();
  EXPECT_EQ(Count(second_site.Log(), "Scan Terminated"), 1) << second_site.Log();
  first_site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "STILL");
  ASSERT_TRUE(WaitFor([&] { return Count(first_site.Log(), "REQ @ ") == 1; })) << first.Errors();
  EXPECT_EQ(first.Stop(), 0);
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
