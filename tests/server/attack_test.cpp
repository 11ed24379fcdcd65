// SPDX-License-Identifier: MIT
// A node turning the server against the site, through the real program: deliveries
// under the server's own files, links planted at the temporary while the copy runs, a
// forged note of the temporary, a request of a terabyte, and a stop in a long copy.
// Each time the server stays alive and serves the next request, nothing outside the
// expected file is created, changed or removed, and the log tells what happened.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

// The site with a command file (SERVER.SVY beside the configuration).
void ConfigureWithCommandFile(const Site& site) {
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nLOGS " +
                                     site.Path(site.log) + "\r\nLGOF " + site.Path("SERVER") +
                                     "\r\n");
}

// A node that waits for the server's temporary `name` to appear in `directory` and at
// once puts a link to `target` in its place.
class LinkPlanter {
 public:
  LinkPlanter(const std::string& directory, const std::string& name, const std::string& target)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, directory.c_str(), IN_CREATE) < 0) return;
    watching_ = true;
    thread_ = std::thread([this, directory, name, target] {
      const std::string spare = directory + "/.planted";
      const std::string planted_at = directory + "/" + name;
      char events[4096] __attribute__((aligned(alignof(inotify_event))));
      while (!done_) {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        const ssize_t n = read(fd_, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0 && name == event->name) {
            unlink(spare.c_str());
            if (symlink(target.c_str(), spare.c_str()) == 0 &&
                rename(spare.c_str(), planted_at.c_str()) == 0) {
              planted_ = true;
              return;
            }
          }
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    });
  }
  ~LinkPlanter() {
    Stop();
    if (fd_ >= 0) close(fd_);
  }
  // No link is planted after this.
  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  LinkPlanter(const LinkPlanter&) = delete;
  LinkPlanter& operator=(const LinkPlanter&) = delete;
  bool Watching() const { return watching_; }
  bool Planted() const { return planted_; }

 private:
  int fd_;
  bool watching_ = false;
  std::atomic<bool> done_{false}, planted_{false};
  std::thread thread_;
};

using Attack = ServerProgramTest;

TEST_F(Attack, DeliveriesUnderTheServersOwnFilesAreRefused) {
  Site site;
  site.dir.Write("NODE/KILL.TXT", "KILL\r\nREAD\r\n");
  fs::create_directory_symlink(site.dir.Path(), site.Path("NODE/UP"));
  ConfigureWithCommandFile(site);
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  struct Case {
    const char* what;
    const char* line1;
  };
  const std::vector<Case> cases = {
      {"the command file", "COPY %N/KILL.TXT %S/SERVER.SVY"},
      {"the command file in lower case", "COPY %N/KILL.TXT %S/server.svy"},
      {"the command file through a link to its directory", "COPY %N/KILL.TXT %N/UP/SERVER.SVY"},
      {"the claimed command file, blanks at the end", "COPY %N/KILL.TXT %N/../SERVER.CHK  "},
      {"the configuration by a relative name", "COPY %N/KILL.TXT tarnoreq.cfg"},
      {"the log", "COPY %N/KILL.TXT %S/act.log"},
      {"a request, a blank at the end", "COPY %N/KILL.TXT %R/LAN09999.REQ "},
      {"the directory itself", "COPY %N/KILL.TXT %N/."},
      {"the directory above", "COPY %N/KILL.TXT %N/.."},
  };
  const auto before = Snapshot(site);
  for (std::size_t i = 0; i < cases.size(); ++i)
    site.RawRequest(RequestName(i), Expand(cases[i].line1, site) + "\r\nNODE 1\r\nHOSTILE\r\n");
  ASSERT_TRUE(WaitFor([&] {
    for (std::size_t i = 0; i < cases.size(); ++i)
      if (site.dir.Exists("REQ/" + RequestName(i))) return false;
    return true;
  })) << server.Errors();
  // Still serving: no KILL reached it.
  ASSERT_NO_FATAL_FAILURE(ExpectServesTheNextAndChangedNothing(site, server, before));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  const std::string log = site.Log();
  const std::string out = server.Output();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NE(log.find("REQ Error -> "), std::string::npos);
    EXPECT_NE(log.find(" " + RequestName(i) + "\r\n"), std::string::npos) << log;
  }
  EXPECT_EQ(Count(log, "REQ Error -> "), static_cast<int>(cases.size())) << log;
  EXPECT_EQ(Count(log, "REQ @ "), 1) << log;
  EXPECT_EQ(out.find("KILL:"), std::string::npos) << out;
  EXPECT_EQ(out.find("READ:"), std::string::npos) << out;
}

TEST_F(Attack, ALinkPlantedAtTheTemporaryIsNeverWrittenThrough) {
  Site site;
  site.dir.Write("NODE2/VICTIM.ZIP", "node 2's file\r\n");
  // Sources spelled in another case in a large directory: the look-up of the source,
  // after the temporary is made and before its bytes are written, takes long enough
  // for the node to get its link in first.
  for (int i = 0; i < 20000; ++i) site.dir.Write("CD/MANY/F" + std::to_string(i), "");
  site.dir.Write("CD/MANY/EVIL.ZIP", "evil\r\n");
  site.dir.Write("CD/MANY/TARNOREQ.CFG", "REQS /nowhere\r\n");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  struct Case {
    const char* what;
    const char* source;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"a link to another node's file", "evil.zip", site.Path("NODE2/VICTIM.ZIP")},
      // COPY into a directory would write the source's name there.
      {"a link to the server's directory", "tarnoreq.cfg", site.dir.Path()},
      {"a link to a file not there yet", "evil.zip", site.Path("NODE2/NEW.ZIP")},
  };
  const std::vector<std::string> contents = {"evil\r\n", "REQS /nowhere\r\n", "evil\r\n"};
  // Whether the node's link gets in before the copy is a race; rounds are run until it
  // has won at least once. Whoever wins, the link's target is never written.
  int refused = 0;
  int delivered = 0;
  for (int round = 0; round < 5 && refused == 0; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      const std::size_t n = static_cast<std::size_t>(round) * cases.size() + i;
      const auto before = Snapshot(site);
      const std::string name = "X" + std::to_string(n);
      const std::string temporary = name + ".TMP";
      LinkPlanter planter(site.Path("NODE"), temporary, cases[i].target);
      ASSERT_TRUE(planter.Watching());
      site.RawRequest(RequestName(n), "COPY E:\\MANY\\" + std::string(cases[i].source) + " " +
                                          site.Path("NODE") + "/" + name +
                                          ".ZIP\r\nNODE 1\r\nHOSTILE\r\n");
      // The log line comes last, after the rename or the clean-up.
      ASSERT_TRUE(WaitFor([&] {
        return !site.dir.Exists("REQ/" + RequestName(n)) &&
               site.Log().find(" " + RequestName(n)) != std::string::npos;
      })) << server.Errors();
      planter.Stop();
      const std::string destination = "NODE/" + name + ".ZIP";
      // Only the node's own link is new, or the delivered file when the copy was done
      // before the link got in; the link's target is as it was.
      auto after = Snapshot(site);
      after.erase("NODE/" + temporary);
      // Whenever the link gets in, the destination is the file the server made or
      // nothing (a refusal in the log); a destination that is a link would be the
      // node's own doing and is counted as refused. Nothing outside the node's
      // directory changes.
      std::error_code ignored;
      const auto kind = fs::symlink_status(site.Path(destination), ignored).type();
      if (kind == fs::file_type::regular) {
        EXPECT_EQ(site.dir.Read(destination), contents[i]) << server.Output();
        after.erase(destination);
        ++delivered;
      } else {
        if (kind == fs::file_type::symlink) after.erase(destination);
        ++refused;
      }
      EXPECT_EQ(after, before);
    }
  }
  site.Request("LAN20000.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_GT(refused, 0) << "the node never got its link in";
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ Error -> "), refused) << log;
  EXPECT_EQ(Count(log, "REQ @ "), 1 + delivered) << log;
  EXPECT_EQ(Count(server.Output(), "was replaced during the copy") +
                Count(server.Output(), "the rename to the destination failed: error 2") +
                Count(server.Output(), "no file arrived at the destination"),
            refused)
      << server.Output();
}

TEST_F(Attack, NotesOfTheTemporaryThatANodeForgedOrLinkedRemoveAndWriteNothing) {
  Site site;
  site.dir.Write("NODE2/PRECIOUS.DAT", "the sysop's\r\n");
  site.dir.Write("NODE2/OTHERS.TMP", "another user's\r\n");
  const bool other_owner =
      geteuid() == 0 && chown(site.Path("NODE2/OTHERS.TMP").c_str(), 65534, 65534) == 0;
  site.Configure();
  // A note naming files that are no temporaries of this server, with their true
  // identities.
  for (const char* name : {"NODE2/PRECIOUS.DAT", "NODE2/OTHERS.TMP"}) {
    if (std::string(name).ends_with(".TMP") && !other_owner) continue;
    struct stat st {};
    ASSERT_EQ(stat(site.Path(name).c_str(), &st), 0);
    site.dir.Write("REQ/TARNOREQ.JNL", std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
                                           " " + site.Path(name) + "\r\n");
    ServerProcess server(site, "forged");
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    EXPECT_TRUE(site.dir.Exists(name)) << name;
    EXPECT_FALSE(site.dir.Exists("REQ/TARNOREQ.JNL"));
    site.dir.Write(site.log, "");
  }

  // A note that is a link: the next copy's note replaces the link.
  fs::create_symlink(site.Path("NODE2/PRECIOUS.DAT"), site.Path("REQ/TARNOREQ.JNL"));
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  fs::create_symlink(site.Path("NODE2/PRECIOUS.DAT"), site.Path("REQ/TARNOREQ.JNL"));
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(site.dir.Read("NODE2/PRECIOUS.DAT"), "the sysop's\r\n");
  EXPECT_EQ(site.dir.Read("NODE2/OTHERS.TMP"), "another user's\r\n");
  EXPECT_FALSE(fs::is_symlink(site.Path("REQ/TARNOREQ.JNL")));
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
}

TEST_F(Attack, ARequestOfATerabyteIsNotReadToItsEnd) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // No data blocks and no line end: reading it whole would take many minutes.
  site.dir.Write("REQ/HUGE.NEW", "COPY E:\\FILES\\GAME.ZIP ");
  std::error_code error;
  fs::resize_file(site.Path("REQ/HUGE.NEW"), std::uintmax_t(1) << 40, error);
  if (error) GTEST_SKIP() << "no sparse file of a terabyte here: " << error.message();
  fs::rename(site.Path("REQ/HUGE.NEW"), site.Path("REQ/LAN00001.REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00001.REQ"));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_NE(site.Log().find("REQ Error -> "), std::string::npos) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
}

TEST_F(Attack, AStopInTheMiddleOfALongCopyEndsItThere) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // Without data blocks: a copy of many seconds that costs the disc only what it
  // writes before the stop.
  site.dir.Write("CD/FILES/BIG.ZIP", "");
  fs::resize_file(site.Path("CD/FILES/BIG.ZIP"), std::uintmax_t(16) << 30);
  site.Request("LAN00001.REQ", "E:\\FILES\\BIG.ZIP", "BIG ONE");
  ASSERT_TRUE(WaitFor(
      [&] {
        std::error_code e;
        return fs::file_size(site.Path("NODE/BIG.TMP"), e) > 0 && !e;
      },
      20, 1))
      << server.Errors();
  // Heard between two pieces of the copy, not when all 16 GiB are written.
  kill(server.Pid(), SIGTERM);
  EXPECT_EQ(server.Wait(5), 0) << server.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 0) << site.Log();
  EXPECT_NE(site.Log().find("Scan Terminated"), std::string::npos) << site.Log();
}

}  // namespace
}  // namespace tarno::test
