// SPDX-License-Identifier: MIT
// A node that knows the server, through the real program: what it can put in the
// request directory to stop every other node's deliveries, or to keep the server busy
// with its own requests. The server keeps serving the others, and keeps its promises
// (a killed copy is removed at the next start).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/big_copy.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using HostileNode = ServerProgramTest;

// The note of the temporaries kept beside the request directory's lock, where no node
// writes: the .jnl files of the site's lock directory.
std::vector<std::string> SpareNotes(const Site& site) {
  std::vector<std::string> notes;
  for (const auto& entry : fs::directory_iterator(site.LockDir()))
    if (entry.path().extension() == ".jnl") notes.push_back(entry.path().string());
  return notes;
}

// A directory under the note's name, which the server may not remove, refused every
// delivery of every node. The note now goes beside the lock; what blocked it is said
// once and left as it is.
TEST_F(HostileNode, ADirectoryUnderTheNotesNameStopsNoDelivery) {
  for (const char* blocker : {"TARNOREQ.JNL", "tarnoreq.jnl"}) {
    SCOPED_TRACE(blocker);
    Site site;
    site.dir.MakeDirectory(std::string("REQ/") + blocker);
    site.dir.Write(std::string("REQ/") + blocker + "/KEPT", "the node's\r\n");
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "FIRST");
    ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
    site.RawRequest("LAN00002.REQ",
                    "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\AGAIN.ZIP\r\n\r\nSECOND\r\n");
    ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00002.REQ"); })) << server.Output();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\n") << server.Output();
    EXPECT_EQ(site.dir.Read("NODE/AGAIN.ZIP"), "the game\r\n");
    EXPECT_EQ(Count(site.Log(), "REQ @ "), 2) << site.Log();
    EXPECT_EQ(Count(site.Log(), "REQ Error -> "), 0) << site.Log();
    EXPECT_EQ(site.dir.Read(std::string("REQ/") + blocker + "/KEPT"), "the node's\r\n");
    EXPECT_EQ(
        Count(server.Output(), "the server cannot remove: the note of the temporary is kept in " +
                                   site.LockDir() + "/"),
        1)
        << server.Output();
    // Each note went with its delivery.
    EXPECT_TRUE(SpareNotes(site).empty());
  }
}

// The note beside the lock holds as the one in the request directory does: a server
// killed in the middle of a copy leaves its temporary, and the next start removes it.
TEST_F(HostileNode, ACopyKilledWhileTheNotesNameIsTakenIsRemovedAtTheNextStart) {
  Site site;
  site.dir.MakeDirectory("REQ/TARNOREQ.JNL");
  site.Configure();
  {
    ServerProcess server(site, "first");
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    if (!BigCopyRunning(site, server)) return;
    ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
    ASSERT_TRUE(site.dir.Exists("NODE/BIG.TMP"));
    ASSERT_EQ(SpareNotes(site).size(), 1u);
  }
  ServerProcess restart(site, "restart");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "Date: ") == 2; })) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_TRUE(SpareNotes(site).empty());
  EXPECT_TRUE(fs::is_directory(site.Path("REQ/TARNOREQ.JNL")));
  EXPECT_EQ(restart.Stop(), 0) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
}

}  // namespace
}  // namespace tarno::test
