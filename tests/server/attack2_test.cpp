// SPDX-License-Identifier: MIT
// A node against the server's guard against a second server, through the real
// program: a lock on the request directory itself, and files put under the lock's
// name. The server starts all the same, serves, keeps a second server out, and
// nothing outside the expected file is created, changed or removed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using Attack2 = ServerProgramTest;

TEST_F(Attack2, ANodesLockOnTheRequestDirectoryOrFileUnderTheLocksNameKeepsNoServerOut) {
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

TEST_F(Attack2, ASecondServerIsRefusedAndADeliveryOntoTheLockIsToo) {
  Site site;
  site.dir.Write("NODE/KILL.TXT", "KILL\r\n");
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

  site.RawRequest("LAN00001.REQ", "COPY " + site.Path("NODE/KILL.TXT") + " " + site.Path("REQ") +
                                      "/tarnoreq.lck\r\nNODE 1\r\nHOSTILE\r\n");
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; })) << server.Errors();
  const std::string log = site.Log();
  EXPECT_NE(log.find("REQ Error -> "), std::string::npos) << log;
  EXPECT_NE(log.find(" LAN00001.REQ\r\n"), std::string::npos) << log;
  EXPECT_EQ(site.dir.Read("REQ/TARNOREQ.LCK"), lock_before);
  EXPECT_NE(server.Output().find("the destination is in the request directory"), std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

// A node whose destination directory is a link of its own: as soon as the server's
// temporary appears in it, the link is turned to another node's directory, which
// holds a file of the temporary's name. Whatever step the server is at then, the
// delivery stays in the directory the temporary was made in and the other directory
// is not touched.
TEST_F(Attack2, ADirectoryLinkTurnedElsewhereMidRequestNeverMovesAStepThere) {
  Site site;
  site.dir.MakeDirectory("NODE/REAL");
  site.dir.MakeDirectory("NODE2");
  fs::create_directory_symlink("REAL", site.Path("NODE/SUB"));
  // A source in another case in a large directory: its look-up, after the temporary
  // is made, gives the node time to turn its link.
  for (int i = 0; i < 20000; ++i) site.dir.Write("CD/MANY/F" + std::to_string(i), "");
  site.dir.Write("CD/MANY/GAME.ZIP", "the game\r\n");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  int turned = 0;
  for (int round = 0; round < 5 && turned == 0; ++round) {
    const std::string name = "X" + std::to_string(round);
    site.dir.Write("NODE2/" + name + ".TMP", "node 2's\r\n");
    fs::remove(site.Path("NODE/SUB"));
    fs::create_directory_symlink("REAL", site.Path("NODE/SUB"));
    const auto before = Snapshot(site);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(inotify_add_watch(watch, site.Path("NODE/REAL").c_str(), IN_CREATE), 0);
    std::atomic<bool> done{false}, flipped{false};
    std::thread node([&] {
      alignas(inotify_event) char events[4096];
      while (!done) {
        pollfd wait{watch, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        if (read(watch, events, sizeof events) <= 0) continue;
        const std::string spare = site.Path("NODE/.spare");
        fs::create_directory_symlink(site.Path("NODE2"), spare);
        fs::rename(spare, site.Path("NODE/SUB"));
        flipped = true;
        return;
      }
    });
    const std::string request = "LAN0000" + std::to_string(round) + ".REQ";
    site.RawRequest(request, "COPY E:\\MANY\\game.zip " + site.Path("NODE/SUB") + "/" + name +
                                 ".ZIP\r\nNODE 1\r\nTURNED\r\n");
    ASSERT_TRUE(WaitFor([&] { return site.Log().find(" " + request) != std::string::npos; }))
        << server.Errors();
    done = true;
    node.join();
    close(watch);
    // The delivery is in the directory of the temporary; nothing else changed but the
    // node's own link.
    EXPECT_EQ(site.dir.Read("NODE/REAL/" + name + ".ZIP"), "the game\r\n");
    auto after = Snapshot(site);
    after.erase("NODE/REAL/" + name + ".ZIP");
    after.erase("NODE/SUB");
    auto expected = before;
    expected.erase("NODE/SUB");
    EXPECT_EQ(after, expected);
    if (flipped && fs::read_symlink(site.Path("NODE/SUB")) == site.Path("NODE2") &&
        !site.dir.Exists("NODE2/" + name + ".ZIP"))
      ++turned;
    EXPECT_EQ(Count(site.Log(), "REQ @ "), round + 1) << site.Log() << server.Output();
  }
  EXPECT_GT(turned, 0) << "the node never turned its link in time";
  // Still serving.
  site.Request("LAN00010.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(Count(site.Log(), "REQ Error -> "), 0) << site.Log();
}

}  // namespace
}  // namespace tarno::test
