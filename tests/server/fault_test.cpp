// SPDX-License-Identifier: MIT
// tarnoreq as a process, headless (standard output a file), through faults that tests
// over fakes cannot show: SIGKILL in the middle of a large copy and the restart after
// it, a log directory that goes away and comes back, and a read-only request directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_directory.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;
using ServerFault = ServerProgramTest;

TEST_F(ServerFault, KilledInTheMiddleOfACopyDeliversNothingAndTheRestartClearsStaleFiles) {
  Site site;
  // 1 GiB without data blocks: the copy takes long enough to be caught in the middle.
  const std::string big = site.Path("CD/FILES/BIG.ZIP");
  site.dir.Write("CD/FILES/BIG.ZIP", "");
  fs::resize_file(big, std::uintmax_t(1) << 30);
  site.Configure();

  {
    ServerProcess server(site, "first");
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    site.Request("LAN00001.REQ", "E:\\FILES\\BIG.ZIP", "CALLER ONE");
    // The copy is running once its temporary file has bytes.
    const std::string temp = site.Path("NODE/BIG.TMP");
    const bool copying = WaitFor(
        [&] {
          std::error_code e;
          return (fs::file_size(temp, e) > 0 && !e) || site.dir.Exists("NODE/BIG.ZIP");
        },
        20, 1);
    // A file system that clones files copies 1 GiB at once: nothing to catch there.
    if (site.dir.Exists("NODE/BIG.ZIP")) GTEST_SKIP() << "the copy ended before it was seen";
    ASSERT_TRUE(copying) << server.Errors();
    ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
    EXPECT_LT(fs::file_size(temp), std::uintmax_t(1) << 30) << "the copy had ended";
  }
  // The node never sees a file under the name it waits for.
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));

  // Left over as well: a request a node was still writing, and a file of another name.
  site.dir.Write("REQ/LAN00002.TMP", "COPY E:\\FILES\\GAME.ZIP");
  site.dir.Write("REQ/NOTES.TXT", "kept\r\n");
  ServerProcess restart(site, "restart");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "Date: ") == 2; })) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00001.REQ"));
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00002.TMP"));
  EXPECT_TRUE(site.dir.Exists("REQ/NOTES.TXT"));
  // Stale requests are cleared, not served; a new one is.
  site.Request("LAN00003.REQ", "E:\\FILES\\GAME.ZIP", "CALLER THREE");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }));
  EXPECT_EQ(restart.Stop(), 0) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
  EXPECT_NE(site.Log().find("LAN00003.REQ  CALLER THREE"), std::string::npos) << site.Log();
}

TEST_F(ServerFault, LogDirectoryThatGoesAwayAndComesBackLosesNoRequestLine) {
  Site site;
  site.LogInDirectory("LOGS");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  // The log's directory goes away (an unmounted share) while a request waits.
  fs::rename(site.Path("LOGS"), site.Path("LOGS.AWAY"));
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "WHILE AWAY");
  ASSERT_TRUE(WaitFor([&] { return server.Output().find("busy") != std::string::npos; }))
      << server.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Nothing is delivered that the log could not record.
  EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));

  fs::rename(site.Path("LOGS.AWAY"), site.Path("LOGS"));
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("WHILE AWAY") != std::string::npos; }))
      << server.Output();
  EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\n");
  fs::remove(site.Path("NODE/GAME.ZIP"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "AFTER RETURN");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("AFTER RETURN") != std::string::npos; }));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ @ "), 2) << log;
  EXPECT_LT(log.find("LAN00001.REQ  WHILE AWAY"), log.find("LAN00002.REQ  AFTER RETURN")) << log;
  EXPECT_NE(log.find("** TARNOREQ Scan Terminated: "), std::string::npos) << log;
}

// A read-only bind mount of a directory; the test is skipped where mounting is not allowed.
class ReadOnlyView {
 public:
  ReadOnlyView(const std::string& source, const std::string& target) : target_(target) {
    fs::create_directories(target);
    mounted_ =
        std::system(("mount --bind '" + source + "' '" + target + "' 2>/dev/null").c_str()) == 0;
    if (mounted_ &&
        std::system(("mount -o remount,bind,ro '" + target + "' 2>/dev/null").c_str()) != 0) {
      Unmount();
    }
  }
  ~ReadOnlyView() { Unmount(); }
  bool Mounted() const { return mounted_; }

 private:
  void Unmount() {
    if (mounted_) {
      // A bind mount that will not go is only ever read: nothing more to do about it.
      [[maybe_unused]] const int status =
          std::system(("umount '" + target_ + "' 2>/dev/null").c_str());
    }
    mounted_ = false;
  }
  std::string target_;
  bool mounted_ = false;
};

TEST_F(ServerFault, ReadOnlyRequestDirectoryEndsWithTheRunTimeErrorAndItsNumber) {
  // The nodes write into REQ; the server is given REQ.RO, the same directory read-only.
  for (const bool stale_at_start : {true, false}) {
    SCOPED_TRACE(stale_at_start ? "a stale request at start-up" : "a request while serving");
    Site site;
    site.requests = "REQ.RO";
    site.Configure();
    ReadOnlyView view(site.Path("REQ"), site.Path("REQ.RO"));
    if (!view.Mounted()) GTEST_SKIP() << "cannot make a read-only bind mount here";
    if (stale_at_start) site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "STALE");

    ServerProcess server(site);
    if (!stale_at_start) {
      ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
      site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "SERVED");
    }
    EXPECT_EQ(server.Wait(), 5) << server.Errors();
    EXPECT_NE(server.Errors().find("tarnoreq: run-time error 5"), std::string::npos)
        << server.Errors();
    EXPECT_NE(server.Errors().find("LAN00001.REQ"), std::string::npos) << server.Errors();
  }
}

}  // namespace
}  // namespace tarno::test
