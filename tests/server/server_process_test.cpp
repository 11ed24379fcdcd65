// SPDX-License-Identifier: MIT
// tarnoreq as a process: how soon an arriving request is served, how a stop signal
// ends a long wait, one server per request directory, and a request directory that
// is not there.

#include "support/server_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "support/shell.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using test::ScratchDirectory;
using test::ServerProcess;
using test::WaitFor;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

class ServerProcessTest : public test::ServerProgramTest {
 protected:
  void SetUp() override {
    ServerProgramTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* sub : {"REQ", "CD", "NODE"}) dir.MakeDirectory(sub);
    dir.Write("CD/GAME.ZIP", "the game\r\n");
  }
  void Configure(const std::string& extra) {
    dir.Write("TARNOREQ.CFG", "REQS " + dir / "REQ" + "\r\n" + extra);
  }
  // Drive C: is the test's directory.
  std::vector<std::string> Drives() const { return {"TARNO_DRIVE_C=" + dir.Path()}; }
  // A node writes its request under another name and renames it in.
  SteadyClock::time_point Request(int n) {
    const std::string name = "LAN0000" + std::to_string(n) + ".REQ";
    dir.Write("REQ/NODE.NEW", "COPY C:\\CD\\GAME.ZIP C:\\NODE\\GAME" + std::to_string(n) +
                                  ".ZIP\r\nNODE 1\r\nJOHN DOE\r\n");
    fs::rename(dir / "REQ/NODE.NEW", dir / ("REQ/" + name));
    return SteadyClock::now();
  }
  std::string Delivered(int n) const { return dir / ("NODE/GAME" + std::to_string(n) + ".ZIP"); }
  bool IsDelivered(int n) const { return fs::exists(Delivered(n)); }

  ScratchDirectory dir;
};

TEST_F(ServerProcessTest, WithoutAScanLineAnArrivingRequestIsServedAtOnce) {
  Configure("LOGS " + dir / "ACT.LOG" + "\r\n");
  ServerProcess server(dir.Path(), "run", Drives());
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  // The timed pass comes once a second; five deliveries each well within half a
  // second show that the arrival itself woke the server.
  for (int n = 1; n <= 5; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150 * n));
    const auto dropped = Request(n);
    ASSERT_TRUE(WaitFor([&] { return IsDelivered(n); }, 3, 1)) << server.Output();
    EXPECT_LT(SecondsSince(dropped), 0.4) << "request " << n;
  }
  EXPECT_EQ(server.Wait(0), -1) << "still serving";
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ServerProcessTest, WithAScanLineARequestWaitsForTheIntervalAndAStopDoesNot) {
  Configure("SCAN 4\r\nLOGS " + dir / "ACT.LOG" + "\r\n");
  ServerProcess server(dir.Path(), "run", Drives());
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  // The first delivery shows when a pass runs; the next pass is 4 seconds later.
  Request(1);
  ASSERT_TRUE(WaitFor([&] { return IsDelivered(1); }, 6, 1));
  const auto pass = SteadyClock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Request(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(IsDelivered(2)) << "served before its interval";
  ASSERT_TRUE(WaitFor([&] { return IsDelivered(2); }, 3, 1));
  EXPECT_GT(SecondsSince(pass), 3.3);
  EXPECT_LT(SecondsSince(pass), 4.6);

  // SIGTERM in the middle of the next interval ends the server within a second, as
  // ESC would after the pass: the end block is written and the exit code is 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const auto stopped = SteadyClock::now();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_LT(SecondsSince(stopped), 1.0);
  EXPECT_NE(dir.Read("ACT.LOG").find("** TARNOREQ Scan Terminated: "), std::string::npos);
}

TEST_F(ServerProcessTest, ASecondServerOnTheSameRequestDirectoryIsRefused) {
  Configure("SCAN 60\r\nLOGS " + dir / "ACT.LOG" + "\r\n");
  ServerProcess first(dir.Path(), "first", Drives());
  ASSERT_TRUE(first.WaitStarted()) << first.Errors();
  Request(1);  // pending until the first server's next pass, a minute away

  // The second one has a log of its own and names the directory in other letters.
  dir.MakeDirectory("second");
  dir.Write("second/TARNOREQ.CFG",
            "reqs " + dir / "req" + "\r\nLOGS " + dir / "second/ACT2.LOG" + "\r\n");
  fs::rename(dir / "REQ", dir / "req");
  ServerProcess second(dir / "second", "second", Drives());
  EXPECT_EQ(second.Wait(), 5);
  EXPECT_NE(second.Errors().find("another tarnoreq (process " + std::to_string(first.Pid()) +
                                 ") serves the request directory"),
            std::string::npos)
      << second.Errors();
  EXPECT_NE(second.Errors().find(dir / "req"), std::string::npos) << second.Errors();
  EXPECT_TRUE(fs::exists(dir / "req/LAN00001.REQ")) << "the first server's request is kept";
  EXPECT_FALSE(fs::exists(dir / "second/ACT2.LOG")) << "nothing touched";

  // A server killed outright leaves no lock behind.
  first.Signal(SIGKILL);
  EXPECT_EQ(first.Wait(), 128 + SIGKILL);
  ServerProcess third(dir / "second", "third", Drives());
  EXPECT_TRUE(third.WaitStarted()) << third.Errors();
  third.Signal(SIGTERM);
  EXPECT_EQ(third.Wait(), 0);
}

TEST_F(ServerProcessTest, AMissingRequestDirectoryIsReportedAndWaitedFor) {
  dir.MakeDirectory("CTL");
  dir.Write("TARNOREQ.CFG",
            "REQS " + dir / "REQUESTS" + "\r\nLGOF " + dir / "CTL/TARNO" + "\r\nSCAN 1\r\n");
  ServerProcess server(dir.Path(), "run", Drives());
  ASSERT_TRUE(
      WaitFor([&] { return server.Errors().find("does not exist") != std::string::npos; }, 5, 10))
      << server.Errors();
  EXPECT_NE(server.Errors().find("request directory " + dir / "REQUESTS"), std::string::npos)
      << server.Errors();
  // The status row follows the line on standard error.
  EXPECT_TRUE(WaitFor(
      [&] { return server.Output().find("Request Directory") != std::string::npos; }, 5, 10))
      << server.Output();
  // Reported again after READ; the server keeps running meanwhile.
  dir.Write("CTL/TARNO.SVY", "READ\r\n");
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string errors = server.Errors();
        return errors.find("does not exist") != errors.rfind("does not exist");
      },
      5, 10))
      << server.Errors();
  EXPECT_FALSE(server.Ended());
  // The directory comes (a share mounted late): requests are served.
  dir.MakeDirectory("REQUESTS");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  dir.Write("REQUESTS/NODE.NEW", "COPY C:\\CD\\GAME.ZIP C:\\NODE\\GAME1.ZIP\r\n");
  fs::rename(dir / "REQUESTS/NODE.NEW", dir / "REQUESTS/LAN00001.REQ");
  EXPECT_TRUE(WaitFor([&] { return IsDelivered(1); }, 5, 10));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

// Without a drive mapped no request can be served (they reach the drives alone): the
// start says so on standard error; with a drive, or HOST ON, it does not.
TEST_F(ServerProcessTest, AStartWithNoDriveMappedWarnsThatNoRequestCanBeServed) {
  struct Case {
    const char* what;
    std::string extra;
    std::vector<std::string> env;
    bool warned;
  };
  const Case cases[] = {
      {"no drive", "", {}, true},
      {"a drive", "", Drives(), false},
      {"HOST ON", "HOST ON\r\n", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Configure("SCAN 1\r\nLOGS " + dir / "ACT.LOG" + "\r\n" + c.extra);
    ServerProcess server(dir.Path(), "run", c.env);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.Errors().find("tarnoreq: no drive is mapped (TARNO_DRIVE_<L>): no request "
                                   "can be served") != std::string::npos,
              c.warned)
        << server.Errors();
  }
}

// The example node of examples/server asks for a file by its DOS destination and
// waits for it in the directory the destination's drive maps to.
TEST_F(ServerProcessTest, TheExampleNodeGetsItsFileAndHearsOfADroppedRequest) {
  test::Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  const std::string node =
      test::Quote(std::string(TARNO_SOURCE_DIR) + "/examples/server/node-request.sh");
  auto ask = [&](const std::string& source, const std::string& destination) {
    return test::Shell("sh " + node + " " + test::Quote(site.Path("REQ")) + " 3 " +
                       test::Quote(source) + " " + test::Quote(destination) + " " +
                       test::Quote(site.dir.Path()) + " 'JOHN DOE' 20 2>&1; echo \"exit $?\"");
  };
  std::string said = ask("E:\\FILES\\GAME.ZIP", "C:\\NODE\\GAME.ZIP");
  EXPECT_NE(said.find("delivered 10 bytes to " + site.Path("NODE/GAME.ZIP")), std::string::npos)
      << said;
  EXPECT_NE(said.find("exit 0"), std::string::npos) << said;
  // Its messages keep the backslashes of DOS paths whatever sh is ("\n" in dash's echo
  // would end the line).
  said = ask("E:\\FILES\\nothing.zip", "C:\\NODE\\nothing.zip");
  EXPECT_NE(said.find("asked for E:\\FILES\\nothing.zip as C:\\NODE\\nothing.zip"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("dropped the request for E:\\FILES\\nothing.zip"), std::string::npos) << said;
  EXPECT_NE(said.find("exit 1"), std::string::npos) << said;
  said = ask("E:\\FILES\\GAME.ZIP", site.Path("NODE/HOST.ZIP"));
  EXPECT_NE(said.find("must be a DOS path on a drive, e.g. 'C:\\NODE3\\GAME.ZIP'"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("exit 2"), std::string::npos) << said;
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_NE(site.Log().find("LAN00003.REQ  JOHN DOE"), std::string::npos) << site.Log();
}

}  // namespace
}  // namespace tarno
