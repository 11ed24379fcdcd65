// SPDX-License-Identifier: MIT
// A node that knows the server, through the real program: what it can put in the
// request directory to stop every other node's deliveries, or to keep the server busy
// with its own requests. The server keeps serving the others, and keeps its promises
// (a killed copy is removed at the next start).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/big_copy.h"
#include "support/server_process.h"
#include "support/small_disc.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using HostileNode = ServerProgramTest;

// A directory under the name the note of the temporaries once had in the request
// directory, which the server may not remove, refused every delivery of every node.
// The note is in the state directory now: nothing there concerns the server.
TEST_F(HostileNode, ADirectoryUnderTheOldNotesNameStopsNoDelivery) {
  Site site;
  site.dir.MakeDirectory("REQ/TARNOREQ.JNL");
  site.dir.Write("REQ/TARNOREQ.JNL/KEPT", "the node's\r\n");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "FIRST");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\n") << server.Output();
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ Error -> "), 0) << site.Log();
  EXPECT_EQ(site.dir.Read("REQ/TARNOREQ.JNL/KEPT"), "the node's\r\n");
}

// A state directory where another user could write (a note forged there would remove
// a file of its choosing at the next start) is said at the start and by the check, and
// no copy starts while it stays so: the requests are refused, saying why.
TEST_F(HostileNode, AStateDirectoryOthersCouldWriteStartsNoCopy) {
  Site site;
  chmod(site.StateDir().c_str(), 01777);
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "FIRST");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
  EXPECT_EQ(Count(site.Log(), "REQ Error -> "), 1) << site.Log();
  const std::string said = "state directory " + site.StateDir() + ": every user may write into it";
  EXPECT_NE(server.Errors().find(said + " (TARNO_STATE_DIR, else /var/lib/tarno, made by the "
                                        "package); no copy starts until it is mended"),
            std::string::npos)
      << server.Errors();
  EXPECT_NE(server.Output().find("the note of the temporary cannot be written in the state "
                                 "directory " +
                                 site.StateDir() + ": error 5"),
            std::string::npos)
      << server.Output();
  ServerProcess check(site, "check", {"--check"});
  EXPECT_EQ(check.Wait(), 2) << check.Output();
  EXPECT_NE(check.Output().find(said), std::string::npos) << check.Output();
}

// A copy killed in a directory whose host name holds what a DOS path cannot: letters
// beyond ASCII, a backslash, blanks at its end and a line end. The note holds the name
// as the bytes it is, so the next start finds the temporary and removes it.
TEST_F(HostileNode, ACopyKilledInADirectoryOfAnyHostNameIsRemovedAtTheNextStart) {
  Site site;
  const std::string odd =
      "n\xc3\xb6"
      "de \\ x\n ";
  site.dir.MakeDirectory(odd);
  site.environment.push_back("TARNO_DRIVE_N=" + site.Path(odd));
  MapBigDisc(site);
  site.Configure();
  if (!HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  ASSERT_TRUE(MakeBigDisc(site, std::uint64_t{1} << 30));
  const std::string temporary = site.Path(odd + "/BIG.TMP");
  {
    ServerProcess first(site, "first");
    ASSERT_TRUE(first.WaitStarted()) << first.Errors();
    site.RawRequest("LAN00001.REQ", "COPY B:\\BIG.ZIP N:\\BIG.ZIP\r\n\r\nODD\r\n");
    ASSERT_TRUE(WaitFor(
        [&] {
          std::error_code e;
          return fs::file_size(temporary, e) > 0 && !e;
        },
        20, 1))
        << first.Output();
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), 128 + SIGKILL);
  }
  if (fs::exists(site.Path(odd + "/BIG.ZIP"))) GTEST_SKIP() << "needs a copy slow enough to kill";
  ASSERT_TRUE(fs::exists(temporary));
  ServerProcess restart(site, "restart");
  ASSERT_TRUE(restart.WaitStarted()) << restart.Errors();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(restart.Stop(), 0) << restart.Errors();
}

// A request file written and locked by its node (an open file description lock of its
// own, as the server takes), then renamed into place: the server meets it held.
class HeldRequest {
 public:
  HeldRequest(const Site& site, const std::string& name, const std::string& bytes) {
    const std::string temp = site.Path("REQ/" + name.substr(0, 8) + ".NEW");
    fd_ = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
              fcntl(fd_, F_OFD_SETLK, &whole) == 0 &&
              rename(temp.c_str(), site.Path("REQ/" + name).c_str()) == 0;
  }
  ~HeldRequest() { Release(); }
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;
  bool Locked() const { return locked_; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

// Each request file a node holds locked cost a pass ten seconds of retries, one after
// the other: a node with a few dozen of them kept every other node's request waiting
// for minutes, every pass. The held ones are now retried together, after the others
// are served: each still gets its ten attempts and its error line, and is served in a
// later pass once its node lets it go.
TEST_F(HostileNode, RequestFilesANodeHoldsKeepNoOtherRequestWaiting) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  std::vector<std::unique_ptr<HeldRequest>> held;
  for (int i = 1; i <= 4; ++i) {
    held.push_back(std::make_unique<HeldRequest>(
        site, "LAN0000" + std::to_string(i) + ".REQ",
        "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\HELD" + std::to_string(i) + ".ZIP\r\n\r\nHELD\r\n"));
    ASSERT_TRUE(held.back()->Locked());
  }
  site.Request("LAN19999.REQ", "E:\\FILES\\GAME.ZIP", "NOT HELD");
  // All four retried in the same ten seconds, each with its line.
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ Error -> ") == 4; }, 40))
      << site.Log() << server.Output();
  const std::string log = site.Log();
  const std::size_t served = log.find("LAN19999.REQ  NOT HELD");
  ASSERT_NE(served, std::string::npos) << log;
  EXPECT_LT(served, log.find("REQ Error -> ")) << log;
  EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\n");
  // Let go, they are served in a later pass.
  held.clear();
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "LAN0000") == 8; })) << site.Log();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(site.dir.Read("NODE/HELD" + std::to_string(i) + ".ZIP"), "the game\r\n");
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 5) << site.Log();
}

// Where every node writes, the log can be swapped for a link that the server then
// appends through, and the configuration rewritten with the commands the server runs.
// A start says so, as it says of a command file there.
TEST_F(HostileNode, ALogOrConfigurationWhereNodesWriteIsWarnedOf) {
  struct Case {
    const char* what;
    std::string requests, log;          // below the site
    std::vector<std::string> warnings;  // after "TARNOREQ.CFG line ", %S the site
  };
  const std::string log_there =
      "the log is in the request directory, where every node can write it";
  const std::vector<Case> cases = {
      {"the log in the request directory",
       "REQ",
       "REQ/ACT.LOG",
       {"3: LOGS %S/REQ/ACT.LOG: " + log_there}},
      {"the configuration (and the log) in the request directory",
       ".",
       "ACT.LOG",
       {"1: REQS %S/.: the request directory holds TARNOREQ.CFG, and every node can write it "
        "there",
        "3: LOGS %S/ACT.LOG: " + log_there}},
      {"neither", "REQ", "ACT.LOG", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.requests = c.requests;
    site.log = c.log;
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    std::string expected;
    for (std::string warning : c.warnings) {
      const std::size_t at = warning.find("%S");
      expected += "tarnoreq: TARNOREQ.CFG line " + warning.replace(at, 2, site.dir.Path()) + "\n";
    }
    std::string said;
    std::istringstream lines(server.Errors());
    for (std::string line; std::getline(lines, line);)
      if (line.find("TARNOREQ.CFG line ") != std::string::npos) said += line + "\n";
    EXPECT_EQ(said, expected);
  }
}

// A node makes a file of a terabyte that takes no disc (a few bytes of data in a hole)
// on its own drive, and asks for a copy of it: the copy wrote a terabyte of zeros,
// filling the disc the other nodes, the log and the BBS share. The holes of the source
// now stay holes: the copy is at once, takes no room, and has every byte.
TEST_F(HostileNode, ASparseFileOfATerabyteIsCopiedWithoutFillingTheDisc) {
  Site site;
  SmallDisc disc(site.Path("NODE"), "8m");
  if (!disc.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  constexpr off_t kSize = off_t(1) << 40;
  constexpr off_t kMiddle = kSize / 2;
  {
    const int fd = open(site.Path("NODE/HUGE.BIN").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(pwrite(fd, "middle", 6, kMiddle), 6);
    close(fd);
  }
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.RawRequest("LAN00001.REQ", "COPY C:\\NODE\\HUGE.BIN C:\\NODE\\COPY.BIN\r\n\r\nHUGE\r\n");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_NE(site.Log().find("COPY.BIN     1099511627776"), std::string::npos)
      << site.Log() << server.Output();
  struct stat st;
  ASSERT_EQ(stat(site.Path("NODE/COPY.BIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  const int fd = open(site.Path("NODE/COPY.BIN").c_str(), O_RDONLY);
  char bytes[8] = {};
  EXPECT_EQ(pread(fd, bytes, 8, kMiddle - 1), 8);
  close(fd);
  EXPECT_EQ(std::string(bytes, 8), std::string("\0middle\0", 8));
}

}  // namespace
}  // namespace tarno::test
