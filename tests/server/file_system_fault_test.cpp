// SPDX-License-Identifier: MIT
// File-system faults around the server, through the real program: a request or the
// request directory taken away in the middle of a copy, a log directory replaced or
// gone for a while, a configuration or log that is no file, a log on a full disc and a
// read-only request directory. The server waits, goes on or ends with the run-time
// error and its number, and no request line is lost or torn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/big_copy.h"
#include "support/server_process.h"
#include "support/small_disc.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using FileSystemFaults = ServerProgramTest;

TEST_F(FileSystemFaults, RequestDeletedByItsNodeDuringTheCopyIsDealtWith) {
  Site site;
  MapBigDisc(site);
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!BigCopyRunning(site, server)) return;
  fs::remove(site.Path("REQ/LAN00001.REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "NEXT ONE");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("NEXT ONE") != std::string::npos; }, 60))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 2) << site.Log();
  EXPECT_EQ(fs::file_size(site.Path("NODE/BIG.ZIP")), std::uintmax_t(1) << 30);
}

TEST_F(FileSystemFaults, RequestDirectoryRemovedDuringARequestIsWaitedFor) {
  Site site;
  MapBigDisc(site);
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!BigCopyRunning(site, server)) return;
  fs::rename(site.Path("REQ"), site.Path("REQ.AWAY"));
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("BIG ONE") != std::string::npos; }, 60))
      << server.Errors();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // passes without the directory
  fs::rename(site.Path("REQ.AWAY"), site.Path("REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "AFTER RETURN");
  // The first request's delete found no directory: it is back with it, and served again
  // first (a whole second copy, dropped as the node has the file), as long as the first.
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("AFTER RETURN") != std::string::npos; }, 60))
      << server.Errors() << site.Log() << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

TEST_F(FileSystemFaults, LogDirectoryReplacedDuringTheCopyGetsTheLine) {
  Site site;
  MapBigDisc(site);
  site.LogInDirectory("LOGS");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!BigCopyRunning(site, server)) return;
  // The sysop rotates the logs: a new directory with a new log takes the old one's place.
  fs::rename(site.Path("LOGS"), site.Path("LOGS.OLD"));
  site.dir.Write("LOGS/ACT.LOG", "");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("BIG ONE") != std::string::npos; }, 60))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(site.dir.Read("LOGS.OLD/ACT.LOG").find("BIG ONE"), std::string::npos);
}

TEST_F(FileSystemFaults, LogDirectoryThatGoesAwayAndComesBackLosesNoRequestLine) {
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
  // The line comes before the rename: the file follows it.
  EXPECT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }));
  fs::remove(site.Path("NODE/GAME.ZIP"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "AFTER RETURN");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("AFTER RETURN") != std::string::npos; }));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ @ "), 2) << log;
  EXPECT_LT(log.find("LAN00001.REQ  WHILE AWAY"), log.find("LAN00002.REQ  AFTER RETURN")) << log;
  EXPECT_NE(log.find("** TARNOREQ Scan Terminated: "), std::string::npos) << log;
}

TEST_F(FileSystemFaults, ConfigurationOrLogThatIsNoFileIsAnErrorNotAWait) {
  struct Case {
    const char* what;
    std::function<void(Site&)> make;
    const char* message;
  };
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

TEST_F(FileSystemFaults, LogOnAFullDiscEndsTheServerWithNoLineTornOrDropped) {
  Site site;
  site.log = "FULL/ACT.LOG";
  SmallDisc disc(site.Path("FULL"));
  if (!disc.Mounted()) GTEST_SKIP() << "needs to mount a tmpfs (root)";
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // The log's last page nearly full, then the disc to its last byte.
  {
    std::string padding;
    while (padding.size() + 120 + 40 < 4096) padding += std::string(38, '-') + "\r\n";
    const int log_fd = open(site.Path(site.log).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(log_fd, 0);
    ASSERT_EQ(write(log_fd, padding.data(), padding.size()), ssize_t(padding.size()));
    close(log_fd);
  }
  ASSERT_TRUE(disc.FillUp(site.Path("FULL/FILLER")));
  int code = -1;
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
    WaitFor([&] { return site.dir.Exists("NODE/" + name) || ended(); }, 10);
    if (site.dir.Exists("NODE/" + name)) ++delivered;
  }
  if (code == -1) code = server.Wait(10);
  EXPECT_EQ(code, 101) << server.Errors();
  EXPECT_NE(server.Errors().find("run-time error 101"), std::string::npos) << server.Errors();
  EXPECT_NE(server.Errors().find("ACT.LOG"), std::string::npos) << server.Errors();
  const std::string log = site.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "a torn last line";
  // The line goes before the rename: every file delivered has its line, the one whose
  // line could not be written was not delivered, and its temporary is gone.
  EXPECT_EQ(Count(log, "REQ @ "), delivered) << log;
  EXPECT_EQ(Count(server.Output(), "REQ @ "), delivered) << server.Output();
  for (const auto& entry : fs::directory_iterator(site.Path("NODE")))
    EXPECT_NE(entry.path().extension(), ".TMP") << entry.path();
}

// The state directory on a full disc: the note of the temporary cannot be written, so
// no copy starts (a kill in the middle of it would leave the copy for good).
TEST_F(FileSystemFaults, NoCopyStartsWhoseNoteCouldNotBeWrittenWhole) {
  Site site;
  SmallDisc disc(site.StateDir(), "64k,mode=0700");
  if (!disc.Mounted()) GTEST_SKIP() << "needs to mount a tmpfs (root)";
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.dir.Write("CD/FILES/BIG.ZIP", "");
  fs::resize_file(site.Path("CD/FILES/BIG.ZIP"), std::uintmax_t(1) << 30);
  ASSERT_TRUE(disc.FillUp(site.StateDir() + "/FILLER"));
  site.RawRequest("LAN00001.REQ", "COPY E:\\FILES\\BIG.ZIP C:\\NODE\\BIG.ZIP\r\n\r\nBIG\r\n");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_EQ(Count(site.Log(), "REQ Error -> "), 1) << site.Log();
  EXPECT_NE(server.Output().find("the note of the temporary cannot be written in the state "
                                 "directory " +
                                 site.StateDir() + ": error 101"),
            std::string::npos)
      << server.Output();
}

// A destination whose name the node's file system cannot hold (its code page 437
// letters take three bytes each on the host): the line is written, the rename fails,
// an error line for the same request follows, and the temporary goes.
TEST_F(FileSystemFaults, ARenameThatFailsAfterTheLineAddsAnErrorLineAndLeavesNoTemporary) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.RawRequest("LAN00001.REQ", "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\A." +
                                      std::string(120, '\xB0') + "\r\n\r\nLONG NAME\r\n");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "LAN00001.REQ") == 2; })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string log = site.Log();
  const std::size_t line = log.find("REQ @ ");
  const std::size_t error = log.find("REQ Error -> ");
  ASSERT_NE(line, std::string::npos) << log;
  ASSERT_NE(error, std::string::npos) << log;
  EXPECT_LT(line, error) << log;
  EXPECT_NE(log.find(" LAN00001.REQ\r\n", error), std::string::npos) << log;
  EXPECT_NE(server.Output().find("the rename to the destination failed"), std::string::npos)
      << server.Output();
  EXPECT_TRUE(fs::is_empty(site.Path("NODE")));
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

// A request directory the server may not delete from (read-only to it) ends nothing: a
// request from before the start is passed over and never served, one that comes later
// is served once and then passed over; each is said once, naming it.
TEST_F(FileSystemFaults, ARequestDirectoryThatIsReadOnlyEndsNothing) {
  for (const bool stale_at_start : {true, false}) {
    SCOPED_TRACE(stale_at_start ? "a stale request at start-up" : "a request while serving");
    Site site;
    site.requests = "REQ.RO";
    site.Configure();
    ReadOnlyView view(site.Path("REQ"), site.Path("REQ.RO"));
    if (!view.Mounted()) GTEST_SKIP() << "needs a read-only bind mount (root)";
    if (stale_at_start) site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "STALE");

    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    if (!stale_at_start) {
      site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "SERVED");
      ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
      ASSERT_TRUE(WaitFor([&] {
        return server.Errors().find("cannot delete") != std::string::npos;
      })) << server.Errors();
      fs::remove(site.Path("NODE/GAME.ZIP"));
    }
    // Passes go by (one a second): the request is not served (again).
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
    EXPECT_EQ(Count(site.Log(), "REQ @ "), stale_at_start ? 0 : 1) << site.Log();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    EXPECT_EQ(Count(server.Errors(), "cannot delete " + site.Path("REQ.RO") + "/LAN00001.REQ"), 1)
        << server.Errors();
    EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));
  }
}

}  // namespace
}  // namespace tarno::test
