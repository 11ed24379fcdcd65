// SPDX-License-Identifier: MIT
// A node that knows the server, through the real program: what it can put in the
// request directory to stop every other node's deliveries, or to keep the server busy
// with its own requests. The server keeps serving the others, and keeps its promises
// (a killed copy is removed at the next start).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/big_copy.h"
#include "support/link_swapper.h"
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

// A node that turns a link of its own between a CD-ROM directory and an empty one of its
// own while it asks for a file through the link in another letter case (so that the
// look-up reads the directory's names), each time after pushing that directory's names
// out of the server's cache with look-ups in 300 directories of its own. The server
// keyed the names by one look-up of the path and read them by another: the CD-ROM
// directory's names came from the empty one, and every other node's requests there got
// ERR 2 as long as they were kept. Another node's requests are all served.
TEST_F(HostileNode, ALinkTurnedDuringALookUpNeverEmptiesAnotherDirectorysNames) {
  Site site;
  constexpr int kDirectories = 300;
  for (int i = 0; i < kDirectories; ++i) site.dir.Write("NODE/D" + std::to_string(i) + "/F", "");
  site.dir.MakeDirectory("NODE/EMPTY");
  site.dir.MakeDirectory("NODE2");
  fs::create_directory_symlink("../CD/FILES", site.Path("NODE/FLIP"));
  fs::create_directory_symlink("EMPTY", site.Path("NODE/.FLOP"));
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  LinkSwapper flip(site.Path("NODE/FLIP"), site.Path("NODE/.FLOP"));
  constexpr int kRounds = 8;
  int request = 0;
  const auto ask = [&](const std::string& line) {
    site.RawRequest(RequestName(request++), line + "\r\nNODE\r\nCALLER\r\n");
  };
  for (int round = 0; round < kRounds; ++round) {
    // Each refused after its source is looked up: there is no C:\NODE\NONE.
    for (int i = 0; i < kDirectories; ++i)
      ask("COPY C:\\NODE\\D" + std::to_string(i) + "\\f C:\\NODE\\NONE\\X.ZIP");
    for (int i = 0; i < 20; ++i) ask("COPY C:\\NODE\\FLIP\\game.zip C:\\NODE\\NONE\\X.ZIP");
    ask("COPY E:\\FILES\\game.zip C:\\NODE2\\V" + std::to_string(round) + ".ZIP");
    const std::string last = RequestName(request - 1);
    ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/" + last); }, 120)) << server.Output();
  }
  EXPECT_EQ(flip.Stop(), 0);
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "NODE2/V" + std::to_string(round) + ".ZIP";
    EXPECT_EQ(site.dir.Read(name), "the game\r\n") << name;
  }
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

// A node that swaps its request file with a directory of its own, again and again, so
// that the delete after the delivery meets the directory, and a request file of a
// temporary's name swapped so at every start: the delete failed, and the server ended
// with exit code 5 (five such requests left the service failed for good). Now what
// cannot be deleted is said once and passed over: the request is delivered once, and
// the server goes on serving.
TEST_F(HostileNode, ADirectorySwappedUnderARequestsNameEndsNothing) {
  Site site;
  site.dir.MakeDirectory("REQ/SPARE");
  site.dir.MakeDirectory("REQ/SPARE2");
  site.Configure();
  site.dir.Write("REQ/LAN00002.TMP", "a node's unfinished request\r\n");
  {
    LinkSwapper at_start(site.Path("REQ/LAN00002.TMP"), site.Path("REQ/SPARE2"));
    for (int start = 0; start < 5; ++start) {
      ServerProcess server(site, "start" + std::to_string(start));
      ASSERT_TRUE(server.WaitStarted()) << server.Errors();
      EXPECT_EQ(server.Stop(), 0) << server.Errors();
      if (!at_start.Running()) break;  // deleted when it was the file: nothing more to try
    }
  }
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "SWAPPED");
  {
    LinkSwapper swapper(site.Path("REQ/LAN00001.REQ"), site.Path("REQ/SPARE"), 200);
    ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
    std::this_thread::sleep_for(std::chrono::seconds(3));  // passes go by
  }
  EXPECT_EQ(Count(site.Log(), "LAN00001.REQ  SWAPPED"), 1) << "delivered once: " << site.Log();
  fs::remove_all(site.Path("REQ/SPARE"));
  fs::remove(site.Path("NODE/GAME.ZIP"));
  ExpectServesTheNextAndChangedNothing(site, server, Snapshot(site));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

// A request directory of mode 1777 (as /tmp) that is not the server's user's: the server
// may not delete the requests of other users there. It said so by ending at every start;
// now the start says what it means, the check too, and each request is served once and
// then passed over, one from before the start not at all.
TEST_F(HostileNode, AStickyRequestDirectoryOfAnotherUserEndsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the server as another user";
  constexpr uid_t kServer = 65534;
  Site site;
  for (const char* dir : {"", "NODE"}) chmod(site.Path(dir).c_str(), 0777);
  chmod(site.Path("REQ").c_str(), 01777);
  site.Configure();
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "BEFORE");  // root's: a node's
  ServerProcess server(site, "run", {}, kServer);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "AFTER");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
  fs::remove(site.Path("NODE/GAME.ZIP"));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // passes go by
  EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP")) << "served once";
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ @ "), 1) << log;
  EXPECT_NE(log.find("LAN00002.REQ  AFTER"), std::string::npos) << log;
  const std::string errors = server.Errors();
  EXPECT_NE(errors.find("request directory " + site.Path("REQ") +
                        ": mode 1777 with the sticky "
                        "bit, and not this user's"),
            std::string::npos)
      << errors;
  for (const char* name : {"LAN00001.REQ", "LAN00002.REQ"}) {
    EXPECT_EQ(Count(errors, "cannot delete " + site.Path("REQ") + "/" + name), 1) << errors;
    EXPECT_TRUE(site.dir.Exists(std::string("REQ/") + name));
  }
  ServerProcess check(site, "check", {"--check"}, kServer);
  EXPECT_EQ(check.Wait(), 1) << check.Output();
  EXPECT_NE(check.Output().find("warning: request directory " + site.Path("REQ") + ": mode 1777"),
            std::string::npos)
      << check.Output();
}

// Hard links where any user may link any file (fs.protected_hardlinks=0; root may
// anyway): a request file that is a second name of a private file of the server's user,
// which put a line of that file into the log, and a source that is such a name in a
// node's directory, which copied the file out to the node. The request file of two
// names is passed over while it has them (so a node that publishes by link and unlink
// is served once it has unlinked), and the source is refused.
TEST_F(HostileNode, SecondNamesOfTheServersFilesAreNeverReadForANode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to link another user's file";
  ScratchDirectory outside;
  outside.Write("PRIVATE.TXT",
                "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\LEAK.ZIP\r\nNODE\r\nTHE PRIVATE LINE\r\n");
  chmod(outside.Path().c_str(), 0700);
  chmod((outside / "PRIVATE.TXT").c_str(), 0600);
  Site site;
  chmod(site.Path("NODE").c_str(), 0777);  // the node's own directory
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  fs::create_hard_link(outside / "PRIVATE.TXT", site.Path("REQ/LAN00001.REQ"));
  fs::create_hard_link(outside / "PRIVATE.TXT", site.Path("NODE/PRIVATE.TXT"));
  site.RawRequest("LAN00002.REQ",
                  "COPY C:\\NODE\\PRIVATE.TXT C:\\NODE\\GOT.TXT\r\nNODE\r\nTAKE\r\n");
  // Published by a link and an unlink, with a pass between the two.
  site.dir.Write("REQ/LAN00003.NEW",
                 "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\nNODE\r\nLINKED\r\n");
  fs::create_hard_link(site.Path("REQ/LAN00003.NEW"), site.Path("REQ/LAN00003.REQ"));
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00002.REQ"); })) << server.Output();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // passes go by
  EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP")) << "not read while it has two names";
  fs::remove(site.Path("REQ/LAN00003.NEW"));
  ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string log = site.Log();
  EXPECT_EQ(log.find("PRIVATE"), std::string::npos) << log;
  EXPECT_NE(log.find("LAN00003.REQ  LINKED"), std::string::npos) << log;
  EXPECT_FALSE(site.dir.Exists("NODE/GOT.TXT"));
  EXPECT_FALSE(site.dir.Exists("NODE/LEAK.ZIP"));
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ")) << "left as it is";
  EXPECT_NE(server.Output().find("the source is a file of the server's user with more than one "
                                 "name, on a drive others may write"),
            std::string::npos)
      << server.Output();
  EXPECT_NE(server.Output().find(site.Path("REQ/LAN00001.REQ") +
                                 " is a file of more than one name, passed over while it has them"),
            std::string::npos)
      << server.Output();
}

// Ten thousand FIFOs under requests' names gave ten thousand journal lines (and as
// many for each later start). Each kind of entry passed over gets one line a pass, and
// the others of that kind one count.
TEST_F(HostileNode, TenThousandFifosGiveTwoJournalLines) {
  Site site;
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(mkfifo(site.Path("REQ/" + RequestName(i)).c_str(), 0644), 0);
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.Request("LAN20000.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); }, 60)) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string output = server.Output();
  EXPECT_EQ(Count(output, "a FIFO, not a request file"), 2) << output.substr(0, 2000);
  EXPECT_NE(output.find("and 9999 more entries of the same kind: a FIFO, not a request file"),
            std::string::npos)
      << output.substr(0, 2000);
}

// A server that has no descriptor left said of each request it could not open that
// "the request file stayed locked", after ten seconds of retries, and one it could open
// but not deliver was dropped. With a few descriptors fewer each time than it needs for
// a delivery, it says what it is at whichever step it runs out, the request waits, and
// it is served once there are descriptors again.
TEST_F(HostileNode, NoDescriptorLeftIsSaidAsSuchAndTheRequestWaits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to lower another process's limits";
  const char* const steps[] = {
      "REQ/ cannot be read: too many open files (error 4)",
      "LAN00001.REQ cannot be opened: too many open files (error 4); it stays for a later pass",
      "(too many open files); it stays for a later pass",
      "ACT.LOG cannot be opened: too many open files (error 4)",
  };
  std::set<std::string> seen;
  for (int room = 0; room <= 4; ++room) {
    SCOPED_TRACE("room for " + std::to_string(room) + " more");
    Site site;
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    const auto open_files = [&] {
      int n = 0;
      for (const auto& entry :
           fs::directory_iterator("/proc/" + std::to_string(server.Pid()) + "/fd")) {
        (void)entry;
        ++n;
      }
      return n;
    };
    int idle = open_files();
    for (int i = 0; i < 20; ++i) {
      idle = std::min(idle, open_files());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The soft limit only: the hard one stays, so it can be given back.
    rlimit before{};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    const rlimit tight{static_cast<rlim_t>(idle + room), before.rlim_max};
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "LATER");
    const char* said = nullptr;
    const bool served = WaitFor([&] {
      const std::string lines = server.Output() + server.Errors();
      for (const char* step : steps)
        if (lines.find(step) != std::string::npos) said = step;
      return said != nullptr || site.dir.Exists("NODE/GAME.ZIP");
    });
    ASSERT_TRUE(served) << server.Output() << server.Errors();
    if (said != nullptr) {
      seen.insert(said);
      std::this_thread::sleep_for(std::chrono::seconds(1));  // a pass more
      EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ")) << "it waits";
    }
    EXPECT_EQ(server.Output().find("stayed locked"), std::string::npos) << server.Output();
    ASSERT_EQ(prlimit(server.Pid(), RLIMIT_NOFILE, &before, nullptr), 0)
        << std::strerror(errno) << server.Output() << server.Errors();
    ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
  }
  EXPECT_TRUE(seen.count(steps[1]) == 1 && seen.count(steps[2]) == 1)
      << "the request file and the temporary both met the limit";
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
  if (!disc.Mounted()) GTEST_SKIP() << "needs to mount a tmpfs (root)";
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
