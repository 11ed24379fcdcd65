// SPDX-License-Identifier: MIT
// Faults around a request through the real program: the node or the sysop taking
// files away in the middle of a copy, stop signals in every kind of wait, a log that
// cannot be written, and files that are not what their names promise.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using RequestFault = ServerProgramTest;

// A 1 GiB source without data blocks, requested; true once its copy is seen running.
bool StartBigCopy(const Site& site, const std::string& name = "LAN00001.REQ") {
  site.dir.Write("CD/FILES/BIG.ZIP", "");
  // Growing the empty file leaves a hole that takes no disc space, yet the server still has 2^30
  // bytes to copy, long enough for a test to act in the middle of it.
  fs::resize_file(site.Path("CD/FILES/BIG.ZIP"), std::uintmax_t(1) << 30);
  site.Request(name, "E:\\FILES\\BIG.ZIP", "BIG ONE");
  return WaitFor(
      [&] {
        // While the temporary is missing, file_size returns the largest uintmax_t, which is also
        // above 0, so the error code has to be tested too.
        std::error_code e;
        return fs::file_size(site.Path("NODE/BIG.TMP"), e) > 0 && !e;
      },
      20, 1);
}

// An exclusive open file description lock, as another DOS program's open holds one.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    // The braces zero l_start and l_len, which makes the lock cover the whole file, and l_pid,
    // which an open file description lock needs to be 0. F_OFD_SETLK does not wait: a failed open
    // or a lock held elsewhere leaves held_ false.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    // Closing the only descriptor of this open file description also drops the lock, so no
    // explicit unlock is needed.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor twice and end the lock early.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool Held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Seconds from a SIGTERM to the end of the process; the exit code through `code`.
double SecondsToStop(ServerProcess& server, int& code) {
  // The steady clock keeps the measured time right even if the system time is set meanwhile.
  const auto start = std::chrono::steady_clock::now();
  kill(server.Pid(), SIGTERM);
  code = server.Wait(10);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(RequestFault, RequestDeletedByItsNodeDuringTheCopyIsDealtWith) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!StartBigCopy(site)) GTEST_SKIP() << "the copy ended before it was seen";
  // The big copy has been seen running, so its request has been read by now; deleting the file
  // must neither stop that delivery nor the requests after it.
  fs::remove(site.Path("REQ/LAN00001.REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "NEXT ONE");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("NEXT ONE") != std::string::npos; }, 60))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  // One line for the deleted request and one for the next: losing the request file loses no log
  // line.
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 2) << site.Log();
  EXPECT_EQ(fs::file_size(site.Path("NODE/BIG.ZIP")), std::uintmax_t(1) << 30);
}

TEST_F(RequestFault, RequestDirectoryRemovedDuringARequestIsWaitedFor) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!StartBigCopy(site)) GTEST_SKIP() << "the copy ended before it was seen";
  // A rename takes the directory away in one step and lets the test put the same one back later.
  fs::rename(site.Path("REQ"), site.Path("REQ.AWAY"));
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("BIG ONE") != std::string::npos; }, 60))
      << server.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // passes without the directory
  fs::rename(site.Path("REQ.AWAY"), site.Path("REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "AFTER RETURN");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("AFTER RETURN") != std::string::npos; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

TEST_F(RequestFault, LogDirectoryReplacedDuringTheCopyGetsTheLine) {
  Site site;
  site.LogInDirectory("LOGS");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!StartBigCopy(site)) GTEST_SKIP() << "the copy ended before it was seen";
  // The sysop rotates the logs: a new directory with a new log takes the old one's place.
  fs::rename(site.Path("LOGS"), site.Path("LOGS.OLD"));
  // From here the log's path leads to the new, empty file, so the wait below ends only if the line
  // is written there.
  site.dir.Write("LOGS/ACT.LOG", "");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("BIG ONE") != std::string::npos; }, 60))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  // A descriptor kept open since before the rename would still write to the old file, which this
  // would show.
  EXPECT_EQ(site.dir.Read("LOGS.OLD/ACT.LOG").find("BIG ONE"), std::string::npos);
}

TEST_F(RequestFault, StopDuringTheCopyAbandonsItCleanly) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!StartBigCopy(site)) GTEST_SKIP() << "the copy ended before it was seen";
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  // Left for the next start, which drops it as stale.
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));
  // An abandoned copy is no delivery and gets no line, while the closing line of the session is
  // still written.
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 0) << site.Log();
  EXPECT_NE(site.Log().find("Scan Terminated"), std::string::npos) << site.Log();
}

TEST_F(RequestFault, KillDuringTheCopyThenRestartRemovesTheTemporaryAndLogsTheDrop) {
  Site site;
  site.Configure();
  {
    // The inner block ends the first ServerProcess object before the second one is made on the
    // same site.
    ServerProcess server(site, "first");
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    if (!StartBigCopy(site)) GTEST_SKIP() << "the copy ended before it was seen";
    // SIGKILL cannot be caught, so the server gets no chance to tidy up. The exit code expected
    // below is 128 + 9 = 137.
    kill(server.Pid(), SIGKILL);
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
  }
  // Without a temporary left behind, the restart would have nothing to remove and the later checks
  // would prove nothing.
  ASSERT_TRUE(site.dir.Exists("NODE/BIG.TMP"));
  // A file of that name that the server did not make is never removed.
  site.dir.Write("NODE/OTHER.TMP", "a node's own\r\n");
  ServerProcess restart(site, "restart");
  // Each start adds one "Date: " to the log, so the second one shows that the restart has begun
  // its session.
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "Date: ") == 2; })) << restart.Errors();
  EXPECT_EQ(restart.Stop(), 0);
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_FALSE(site.dir.Exists("REQ/TARNOREQ.JNL"));
  EXPECT_EQ(site.dir.Read("NODE/OTHER.TMP"), "a node's own\r\n");
  const std::string log = site.Log();
  // The request left over from the killed run is dropped with a single error line that ends in its
  // name, and it is not served again.
  EXPECT_EQ(Count(log, "REQ Error -> "), 1) << log;
  EXPECT_NE(log.find(" LAN00001.REQ\r\n"), std::string::npos) << log;
}

TEST_F(RequestFault, StopEndsEveryWaitWithinASecond) {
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
    // Declared before the server so that it is destroyed after it: the lock is held until the
    // process is gone. It stays null for the scan interval, which needs no lock.
    std::unique_ptr<HeldLock> lock;
    // This lock has to be there before the server starts, because the configuration is read at the
    // start.
    if (what == "configuration busy") lock = std::make_unique<HeldLock>(site.Path("TARNOREQ.CFG"));
    // The long interval keeps the server in its wait between passes, so the signal does not meet
    // it at work.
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
      // The lock belongs to the file and not to its name, so it survives the rename, and the
      // request appears under its own name already locked. Writing it directly as LAN00001.REQ
      // would leave a moment in which the server could open it.
      fs::rename(site.Path("REQ/LAN00001.NEW"), site.Path("REQ/LAN00001.REQ"));
    }
    if (lock) {
      // If the lock was not gained there would be no wait to interrupt, and the round would pass
      // for the wrong reason.
      ASSERT_TRUE(lock->Held());
    }
    // The status text shows that the wait has begun, so the signal arrives inside it and not
    // before.
    ASSERT_TRUE(WaitFor([&] { return server.Output().find(wait.status) != std::string::npos; }))
        << server.Output();
    int code = -1;
    // Half a second over the promised one is left for the process to end and be collected.
    EXPECT_LT(SecondsToStop(server, code), 1.5);
    EXPECT_EQ(code, 0) << server.Errors();
    EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
  }
}

TEST_F(RequestFault, ConfigurationOrLogThatIsNoFileIsAnErrorNotAWait) {
  struct Case {
    const char* what;
    std::function<void(Site&)> make;
    const char* message;
  };
  // Each `make` prepares its site before the server starts. The exit code tells an error from a
  // wait, since a server that kept retrying would still be running after Wait(10).
  const Case cases[] = {
      {"configuration is a directory", [](Site& site) { site.dir.MakeDirectory("TARNOREQ.CFG"); },
       "TARNOREQ.CFG: it is a directory"},
      {"configuration is a FIFO",
       [](Site& site) { mkfifo(site.Path("TARNOREQ.CFG").c_str(), 0644); },
       "TARNOREQ.CFG: it is a FIFO"},
      {"configuration is /dev/zero",
       [](Site& site) { fs::create_symlink("/dev/zero", site.Path("TARNOREQ.CFG")); },
       "TARNOREQ.CFG: it is a device"},
      {"log is a directory",
       [](Site& site) {
         // The configuration must be good here, so that the server gets as far as its log.
         site.Configure();
         site.dir.MakeDirectory(site.log);
       },
       "it is a directory"},
      {"log names the configuration",
       [](Site& site) {
         site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nLOGS TARNOREQ.CFG\r\n");
       },
       "LOGS names the configuration file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    c.make(site);
    ServerProcess server(site);
    EXPECT_EQ(server.Wait(10), 5) << server.Errors();
    EXPECT_NE(server.Errors().find(c.message), std::string::npos) << server.Errors();
  }
}

// A small tmpfs for the log; the test is skipped where mounting is not allowed.
class SmallDisc {
 public:
  explicit SmallDisc(const std::string& target) : target_(target) {
    fs::create_directories(target);
    // The quotes keep a path with blanks one operand. A mount that is refused gives a status other
    // than 0 and leaves mounted_ false, which the test takes as a reason to skip.
    mounted_ =
        std::system(("mount -t tmpfs -o size=64k tmpfs '" + target + "' 2>/dev/null").c_str()) == 0;
  }
  ~SmallDisc() {
    if (mounted_) {
      // A small disc that will not go is left to the scratch directory's removal.
      [[maybe_unused]] const int status =
          std::system(("umount '" + target_ + "' 2>/dev/null").c_str());
    }
  }
  SmallDisc(const SmallDisc&) = delete;
  SmallDisc& operator=(const SmallDisc&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

TEST_F(RequestFault, LogOnAFullDiscEndsTheServerWithNoLineTornOrDropped) {
  Site site;
  site.log = "FULL/ACT.LOG";
  // Order matters: objects go in reverse, so the server ends first, then the disc is unmounted,
  // and only then is the site removed. A log still open would keep the mount busy.
  SmallDisc disc(site.Path("FULL"));
  if (!disc.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // The log's last page nearly full, then the disc to its last byte.
  {
    // Rows of 40 bytes are added while the size is below 3936, which gives 99 rows or 3960 bytes.
    // Together with the lines already there they leave little room in the page, so that a later
    // line may fit only in part.
    std::string padding;
    while (padding.size() + 120 + 40 < 4096) padding += std::string(38, '-') + "\r\n";
    const int log_fd = open(site.Path(site.log).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(log_fd, 0);
    ASSERT_EQ(write(log_fd, padding.data(), padding.size()), ssize_t(padding.size()));
    close(log_fd);
  }
  {
    const int fd = open(site.Path("FULL/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(512, 'x');
    // Blocks fill the disc quickly until a write fails; the single bytes after them take what a
    // whole block could not.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
  }
  int code = -1;
  // Wait(0) asks without waiting, and -1 stands for a server still running. The code is kept once
  // known, so an ended process is not waited for again.
  auto ended = [&] {
    if (code == -1) code = server.Wait(0);
    return code != -1;
  };
  int delivered = 0;
  for (int i = 0; i < 40 && !ended(); ++i) {
    const std::string name = "G" + std::to_string(i) + ".ZIP";
    site.dir.Write("CD/FILES/" + name, "game\r\n");
    site.Request(
        "LAN" + std::string(5 - std::to_string(i).size(), '0') + std::to_string(i) + ".REQ",
        "E:\\FILES\\" + name, "CALLER");
    // Either outcome ends the wait, so a server that stops on its log does not cost the full time.
    WaitFor([&] { return site.dir.Exists("NODE/" + name) || ended(); }, 10);
    if (site.dir.Exists("NODE/" + name)) ++delivered;
  }
  if (code == -1) code = server.Wait(10);
  EXPECT_EQ(code, 101) << server.Errors();
  EXPECT_NE(server.Errors().find("run-time error 101"), std::string::npos) << server.Errors();
  EXPECT_NE(server.Errors().find("ACT.LOG"), std::string::npos) << server.Errors();
  const std::string log = site.Log();
  // Must come before the next check, as size() - 2 would wrap around on an empty log.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "a torn last line";
  // Every delivery but the one whose line could not be written is in the log.
  EXPECT_GE(Count(log, "REQ @ "), delivered - 1) << log;
}

}  // namespace
}  // namespace tarno::test
