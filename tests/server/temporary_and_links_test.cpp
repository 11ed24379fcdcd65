// SPDX-License-Identifier: MIT
// The temporary of a delivery against a node that races the server, through the real
// program: links planted at the temporary or turned in the destination's path while
// the copy runs, notes of the temporary that a node forged or linked, and a kill in the
// middle of a long copy with the restart after it (a stop there: service_test.cpp). The node never
// sees a partial file, nothing outside its own directory is written, and no
// temporary stays behind.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/big_copy.h"
#include "support/link_swapper.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

// Requests of a table, all at once: the i-th as RequestName(first + i), its line 1 made
// by `line`. Waits until each has its line in the log; false when they did not (or the
// server ended).
bool RequestAll(const Site& site, ServerProcess& server, std::size_t first, std::size_t count,
                const std::function<std::string(std::size_t)>& line) {
  for (std::size_t i = 0; i < count; ++i)
    site.RawRequest(RequestName(first + i), line(i) + "\r\nNODE 1\r\nRACER\r\n");
  bool ended = false;
  const bool logged = WaitFor(
      [&] {
        if (server.Ended()) return ended = true;
        const std::string log = site.Log();
        for (std::size_t i = 0; i < count; ++i)
          if (log.find(" " + RequestName(first + i)) == std::string::npos) return false;
        return true;
      },
      120);
  return logged && !ended;
}

// Two links of a node, `name` and `spare`, leading to `a` and `b`: the swapper then
// exchanges them without end, so `name` leads now to one, now to the other.
void TwoLinks(const Site& site, const std::string& name, const std::string& spare,
              const std::string& a, const std::string& b) {
  fs::create_directory_symlink(a, site.Path(name));
  fs::create_directory_symlink(b, site.Path(spare));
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

using TemporaryAndLinks = ServerProgramTest;

TEST_F(TemporaryAndLinks, ALinkPlantedAtTheTemporaryIsNeverWrittenThrough) {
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
      site.RawRequest(RequestName(n), "COPY E:\\MANY\\" + std::string(cases[i].source) +
                                          " C:\\NODE\\" + name + ".ZIP\r\nNODE 1\r\nHOSTILE\r\n");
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
  // A link that got in after the line was written fails the rename: its error line
  // follows the line.
  const int failed_renames =
      Count(server.Output(), "the rename to the destination failed: error 2");
  EXPECT_EQ(Count(log, "REQ @ "), 1 + delivered + failed_renames) << log;
  EXPECT_EQ(Count(server.Output(), "was replaced during the copy") + failed_renames, refused)
      << server.Output();
}

// A node whose destination directory is a link of its own: as soon as the server's
// temporary appears in it, the link is turned to another node's directory, which
// holds a file of the temporary's name. Whatever step the server is at then, the
// delivery stays in the directory the temporary was made in and the other directory
// is not touched.
TEST_F(TemporaryAndLinks, ADirectoryLinkTurnedElsewhereMidRequestNeverMovesAStepThere) {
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
    site.RawRequest(
        request, "COPY E:\\MANY\\game.zip C:\\NODE\\SUB\\" + name + ".ZIP\r\nNODE 1\r\nTURNED\r\n");
    // Done once its request file is deleted, which follows the line and the rename.
    ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/" + request); })) << server.Errors();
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

// The note of the temporaries lived in the request directory, where a node could
// forge it (a copy of its own text delivered there and renamed TARNOREQ.JNL): the next
// start removed the file it named, outside every drive. The note is now in the state
// directory, where no node writes; what a node puts in the request directory under the
// old name is neither read nor removed.
TEST_F(TemporaryAndLinks, ANoteANodeForgedInTheRequestDirectoryRemovesNothing) {
  ScratchDirectory outside;
  outside.Write("PRECIOUS.TMP", "the sysop's\r\n");
  Site site;
  site.dir.Write("NODE2/OTHERS.TMP", "another node's\r\n");
  site.Configure();
  for (const std::string& victim : {outside / "PRECIOUS.TMP", site.Path("NODE2/OTHERS.TMP")}) {
    SCOPED_TRACE(victim);
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    const std::string forged =
        std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + victim + "\r\n";
    site.dir.Write("REQ/TARNOREQ.JNL", forged);
    ServerProcess server(site, "forged");
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_EQ(site.dir.Read("REQ/TARNOREQ.JNL"), forged) << "the node's file, left as it is";
  }
}

TEST_F(TemporaryAndLinks, KilledInTheMiddleOfACopyTheRestartRemovesTheTemporaryAndDropsTheRequest) {
  Site site;
  MapBigDisc(site);
  site.Configure();
  if (!KilledInTheMiddleOfABigCopy(site)) return;
  EXPECT_LT(fs::file_size(site.Path("NODE/BIG.TMP")), std::uintmax_t(1) << 30)
      << "the copy had ended";
  // The node never sees a file under the name it waits for.
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));

  // Left over as well: a request a node was still writing, and files of other names,
  // one of them a temporary's that the server did not make.
  site.dir.Write("REQ/LAN00002.TMP", "COPY E:\\FILES\\GAME.ZIP");
  site.dir.Write("REQ/NOTES.TXT", "kept\r\n");
  site.dir.Write("NODE/OTHER.TMP", "a node's own\r\n");
  ServerProcess restart(site, "restart");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "Date: ") == 2; })) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("REQ/TARNOREQ.JNL"));
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00001.REQ"));
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00002.TMP"));
  EXPECT_TRUE(site.dir.Exists("REQ/NOTES.TXT"));
  EXPECT_EQ(site.dir.Read("NODE/OTHER.TMP"), "a node's own\r\n");
  // Stale requests are dropped with their error line, not served; a new one is.
  site.Request("LAN00003.REQ", "E:\\FILES\\GAME.ZIP", "CALLER THREE");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }));
  EXPECT_EQ(restart.Stop(), 0) << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ Error -> "), 1) << log;
  EXPECT_NE(log.find(" LAN00001.REQ\r\n"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "REQ @ "), 1) << log;
  EXPECT_NE(log.find("LAN00003.REQ  CALLER THREE"), std::string::npos) << log;
}

// A node keeps swapping a link of its own between a harmless directory and the
// directory of the command file (and, for a second link, the request directory), and
// asks for the server's own names through it: KILL into the command file, a claimed
// .CHK that blocks every command, a request that writes a request. Whatever the link
// leads to at each step, the server's directories get nothing, the server never hears
// the KILL, and each request is logged.
TEST_F(TemporaryAndLinks, ALinkSwappedWithoutEndNeverDeliversOntoTheServersOwnNames) {
  Site site;
  site.dir.MakeDirectory("CMD");
  site.dir.MakeDirectory("NODE/HARMLESS");
  site.dir.Write("NODE/KILL.TXT", "KILL\r\n");
  site.dir.Write("NODE/REQUEST.TXT",
                 "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\LOOPED.ZIP\r\n\r\nLOOPED\r\n");
  TwoLinks(site, "NODE/FLIP", "NODE/.FLOP", "HARMLESS", "../CMD");
  TwoLinks(site, "NODE/TURN", "NODE/.TURN", "HARMLESS", "../REQ");
  site.Configure("LGOF " + site.Path("CMD/TARNOREQ") + "\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  LinkSwapper flip(site.Path("NODE/FLIP"), site.Path("NODE/.FLOP"));
  LinkSwapper turn(site.Path("NODE/TURN"), site.Path("NODE/.TURN"));

  constexpr std::size_t kEach = 200;
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"the command file", "COPY C:\\NODE\\KILL.TXT C:\\NODE\\FLIP\\TARNOREQ.SVY"},
      {"the claimed command file", "COPY C:\\NODE\\KILL.TXT C:\\NODE\\FLIP\\tarnoreq.chk"},
      {"a request", "COPY C:\\NODE\\REQUEST.TXT C:\\NODE\\TURN\\LAN09999.REQ"},
  };
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].what);
    ASSERT_TRUE(RequestAll(site, server, c * kEach, kEach, [&](std::size_t) {
      return cases[c].line;
    })) << server.Output();
  }
  EXPECT_TRUE(flip.Running());
  EXPECT_TRUE(turn.Running());
  EXPECT_EQ(flip.Stop(), 0);
  EXPECT_EQ(turn.Stop(), 0);
  EXPECT_FALSE(server.Ended()) << server.Output();
  std::vector<std::string> in_cmd;
  for (const auto& entry : fs::directory_iterator(site.Path("CMD")))
    in_cmd.push_back(entry.path().filename().string());
  EXPECT_TRUE(in_cmd.empty()) << in_cmd.front();
  EXPECT_FALSE(site.dir.Exists("REQ/LAN09999.REQ"));
  EXPECT_FALSE(site.dir.Exists("NODE/LOOPED.ZIP"));
  EXPECT_FALSE(site.dir.Exists("NODE/HARMLESS/TARNOREQ.TMP"));
  EXPECT_FALSE(site.dir.Exists("NODE/HARMLESS/LAN09999.TMP"));
  const std::string log = site.Log();
  const int requests = static_cast<int>(std::size(cases) * kEach);
  EXPECT_EQ(Count(log, "REQ @ ") + Count(log, "REQ Error -> "), requests) << log;
  // Both ways of the link were met: some delivered into the harmless directory.
  EXPECT_GT(Count(log, "REQ @ "), 0) << log;
  EXPECT_GT(Count(log, "REQ Error -> "), 0) << log;
  EXPECT_EQ(server.Output().find("KILL:"), std::string::npos);
  site.Request("LAN20000.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

// The comment command appends a line to the file it is given. A node swaps the link
// of its destination's directory between its own directory and another node's, which
// holds a file of each temporary's name: the command only ever gets the temporary the
// server made, never the other node's file of that name.
TEST_F(TemporaryAndLinks, ACommentCommandRunsOnTheServersTemporaryWhateverALinkLeadsTo) {
  Site site;
  site.dir.MakeDirectory("NODE/OWN");
  constexpr std::size_t kRequests = 200;
  for (std::size_t i = 0; i < kRequests; ++i)
    site.dir.Write("NODE2/X" + std::to_string(i) + ".TMP", "the other node's\r\n");
  site.dir.Write("CMNT.SH", "#!/bin/sh\nprintf 'COMMENTED\\r\\n' >> \"$1\"\n");
  fs::permissions(site.Path("CMNT.SH"), fs::perms::owner_all);
  TwoLinks(site, "NODE/FLIP", "NODE/.FLOP", "OWN", "../NODE2");
  site.Configure("CMNT " + site.Path("CMNT.SH") + "\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  LinkSwapper flip(site.Path("NODE/FLIP"), site.Path("NODE/.FLOP"));
  ASSERT_TRUE(RequestAll(site, server, 0, kRequests, [](std::size_t i) {
    return "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\FLIP\\X" + std::to_string(i) + ".ZIP";
  })) << server.Output();
  EXPECT_EQ(flip.Stop(), 0);
  // Each copy is made, commented and named in the directory the link led to when the
  // copy began (the node may name the other node's directory itself): the copy is
  // always the server's own, commented once, and the other node's files of the
  // temporaries' names are never touched.
  int delivered = 0;
  for (std::size_t i = 0; i < kRequests; ++i) {
    const std::string name = "X" + std::to_string(i);
    SCOPED_TRACE(name);
    EXPECT_EQ(site.dir.Read("NODE2/" + name + ".TMP"), "the other node's\r\n");
    EXPECT_FALSE(site.dir.Exists("NODE/OWN/" + name + ".TMP"));
    for (const std::string dir : {"NODE/OWN/", "NODE2/"}) {
      if (!site.dir.Exists(dir + name + ".ZIP")) continue;
      EXPECT_EQ(site.dir.Read(dir + name + ".ZIP"), "the game\r\nCOMMENTED\r\n");
      ++delivered;
    }
  }
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ @ "), delivered) << log;
  EXPECT_EQ(delivered, static_cast<int>(kRequests)) << log;
  EXPECT_EQ(Count(log, "REQ Error -> "), 0) << log;
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

// A node of another user that knows the comment command runs on ./NAME.TMP: whatever
// it sees appear in its directory it swaps at once for a link to the server's
// TARNOREQ.CFG or a file outside every drive (the temporary itself, as it did 10 times
// in 10 some 300 microseconds after the copy reached its size), or, for a directory, for
// one of its own that holds such a link under the temporary's name. The copy is made,
// commented and named from the server's own subdirectory, held open: the command writes
// only the copy, and neither file changes.
TEST_F(TemporaryAndLinks, ACommentCommandNeverWritesThroughWhatANodeSwapsIn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the node as another user";
  ScratchDirectory outside;
  outside.Write("SECRET.TXT", "outside every drive\r\n");
  chmod(outside.Path().c_str(), 0755);
  Site site;
  site.dir.Write("CMNT.SH", "#!/bin/sh\nprintf 'COMMENTED\\r\\n' >> \"$1\"\n");
  fs::permissions(site.Path("CMNT.SH"), fs::perms::owner_all);
  site.Configure("CMNT " + site.Path("CMNT.SH") + "\r\n");
  const std::string config = site.dir.Read("TARNOREQ.CFG");
  chmod(site.dir.Path().c_str(), 0755);
  chmod(site.Path("NODE").c_str(), 0777);
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const std::string node = site.Path("NODE");
  const std::string targets[] = {site.Path("TARNOREQ.CFG"), outside / "SECRET.TXT"};
  const pid_t racer = fork();
  if (racer == 0) {
    close(stop[1]);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, node.c_str(), IN_CREATE | IN_CLOSE_WRITE);
    alignas(inotify_event) char events[4096];
    int turn = 0;
    for (;;) {
      pollfd wait[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(wait, 2, 100) < 0 || wait[1].revents != 0) _exit(0);
      if (wait[0].revents == 0) continue;
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.empty() || name.starts_with("node-") || name.ends_with(".ZIP")) continue;
        // A file once the copy has written it whole; a directory as soon as it is made.
        if ((event->mask & IN_ISDIR) == 0 && (event->mask & IN_CLOSE_WRITE) == 0) continue;
        if ((event->mask & IN_ISDIR) != 0 && (event->mask & IN_CREATE) == 0) continue;
        std::string entry = node;
        entry.append("/").append(name);
        const std::string target = targets[turn++ % 2];
        const std::string moved = node + "/node-moved-" + std::to_string(turn);
        if ((event->mask & IN_ISDIR) != 0) {
          // The server's subdirectory: moved aside, and one of the node's own put in its
          // place, with a link under every temporary's name.
          const std::string own = node + "/node-own-" + std::to_string(turn);
          mkdir(own.c_str(), 0777);
          for (int i = 0; i < 10; ++i)
            if (symlink(target.c_str(), (own + "/X" + std::to_string(i) + ".TMP").c_str()) != 0)
              _exit(3);
          if (rename(entry.c_str(), moved.c_str()) == 0) rename(own.c_str(), entry.c_str());
        } else {
          const std::string link = node + "/node-link-" + std::to_string(turn);
          if (symlink(target.c_str(), link.c_str()) != 0) _exit(3);
          renameat2(AT_FDCWD, link.c_str(), AT_FDCWD, entry.c_str(), RENAME_EXCHANGE);
        }
      }
    }
  }
  close(stop[0]);
  ASSERT_GT(racer, 0);
  ASSERT_TRUE(RequestAll(site, server, 0, 10,
                         [](std::size_t i) {
                           return "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\X" + std::to_string(i) +
                                  ".ZIP";
                         }))
      << server.Output() << server.Errors();
  close(stop[1]);
  waitpid(racer, nullptr, 0);
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(site.dir.Read("TARNOREQ.CFG"), config);
  EXPECT_EQ(outside.Read("SECRET.TXT"), "outside every drive\r\n");
  for (int i = 0; i < 10; ++i) {
    const std::string name = "NODE/X" + std::to_string(i) + ".ZIP";
    SCOPED_TRACE(name);
    EXPECT_EQ(site.dir.Read(name), "the game\r\nCOMMENTED\r\n");
  }
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 10) << site.Log();
}

// Links of a node that lead out of its drive now and then: its source swapped between
// a file of its own and a secret outside the drive, the directory of its destination
// between a directory of its own and one outside. The secret is never delivered, and
// nothing is ever made in the outside directory, not even for a moment.
TEST_F(TemporaryAndLinks, ALinkSwappedOutOfTheDriveNeverLeadsACopyThere) {
  Site site;
  ScratchDirectory outside;
  outside.Write("SECRET", "the secret\r\n");
  outside.MakeDirectory("DIR");
  site.dir.Write("NODE/OWN.TXT", "the node's own\r\n");
  site.dir.MakeDirectory("NODE/OWNDIR");
  fs::create_symlink("OWN.TXT", site.Path("NODE/SRC"));
  fs::create_symlink(outside / "SECRET", site.Path("NODE/.SRC"));
  TwoLinks(site, "NODE/DST", "NODE/.DST", "OWNDIR", outside / "DIR");
  site.Configure();
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify_add_watch(watch, (outside / "DIR").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // Two swappers in the directory the server looks names up in: a pause between
  // swaps keeps the flood of directory events from slowing every look-up to a crawl.
  LinkSwapper source(site.Path("NODE/SRC"), site.Path("NODE/.SRC"), 200);
  LinkSwapper destination(site.Path("NODE/DST"), site.Path("NODE/.DST"), 200);
  constexpr std::size_t kEach = 200;
  ASSERT_TRUE(RequestAll(site, server, 0, kEach, [](std::size_t i) {
    return "COPY C:\\NODE\\SRC C:\\NODE\\S" + std::to_string(i) + ".ZIP";
  })) << server.Output();
  ASSERT_TRUE(RequestAll(site, server, kEach, kEach, [](std::size_t i) {
    return "COPY C:\\NODE\\OWN.TXT C:\\NODE\\DST\\D" + std::to_string(i) + ".ZIP";
  })) << server.Output();
  EXPECT_EQ(source.Stop(), 0);
  EXPECT_EQ(destination.Stop(), 0);
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  alignas(inotify_event) char events[4096];
  EXPECT_LE(read(watch, events, sizeof events), 0) << "a file was made outside the drive";
  close(watch);
  EXPECT_TRUE(fs::is_empty(outside / "DIR"));
  int sources = 0, destinations = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site.Path("NODE"))) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const std::string name = entry.path().filename().string();
    const std::string bytes = ReadFileBytes(entry.path());
    EXPECT_NE(bytes, "the secret\r\n") << entry.path();
    if (name.starts_with("S")) ++sources;
    if (name.starts_with("D")) ++destinations;
  }
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "REQ @ "), sources + destinations) << log;
  EXPECT_EQ(Count(log, "REQ @ ") + Count(log, "REQ Error -> "), static_cast<int>(2 * kEach)) << log;
  // Both ways of each link were met.
  EXPECT_GT(sources, 0);
  EXPECT_GT(destinations, 0);
  EXPECT_LT(sources, static_cast<int>(kEach));
  EXPECT_LT(destinations, static_cast<int>(kEach));
}

// The comment command as a sysop writes it for DOS: relative to the server's own
// directory (TOOLS\\ADDCMT), or a bare name that a PATH entry "." finds there. It
// runs from the directory the copy is made in, where the node has put a program of
// the same relative name: the server's program runs, never the node's.
TEST_F(TemporaryAndLinks, ARelativeCommentCommandIsTheServersProgramNeverTheNodes) {
  struct Case {
    const char* what;
    std::string command;  // the CMNT line's value
    std::string program;  // where it lies, below the server's directory and the node's
    const char* path;     // PATH for the server (nullptr: the test's own)
  };
  const Case cases[] = {
      {"a relative path", "TOOLS\\ADDCMT", "TOOLS/ADDCMT", nullptr},
      {"a bare name that PATH . finds", "ADDCMT", "ADDCMT", ".:/usr/bin:/bin"},
      {"a bare name that PATH . finds for the sysop's own program", "%S/TOOLS/CALLER", "ADDCMT",
       ".:/usr/bin:/bin"},
      {"the same through an empty PATH entry", "%S/TOOLS/CALLER", "ADDCMT", "/usr/bin:/bin:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.dir.Write(c.program, "#!/bin/sh\nprintf 'SYSOP\\r\\n' >> \"$1\"\n");
    site.dir.Write("NODE/" + c.program, "#!/bin/sh\n: > \"" + site.Path("NODE/RAN") +
                                            "\"\nprintf 'NODE\\r\\n' >> \"$1\"\n");
    // The sysop's program that calls ADDCMT by its bare name, as a DOS batch would.
    site.dir.Write("TOOLS/CALLER",
                   "#!/bin/sh\nPATH=\"$PATH:" + site.dir.Path() + "\" ADDCMT \"$1\"\n");
    for (const std::string& program : {c.program, "NODE/" + c.program, std::string("TOOLS/CALLER")})
      fs::permissions(site.Path(program), fs::perms::owner_all);
    std::string command = c.command;
    if (command.starts_with("%S")) command.replace(0, 2, site.dir.Path());
    site.Configure("CMNT " + command + "\r\n");
    const std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    if (c.path != nullptr) setenv("PATH", c.path, 1);
    ServerProcess server(site);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
    ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Output();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    EXPECT_EQ(site.dir.Read("NODE/GAME.ZIP"), "the game\r\nSYSOP\r\n");
    EXPECT_FALSE(site.dir.Exists("NODE/RAN"));
  }
}

}  // namespace
}  // namespace tarno::test
