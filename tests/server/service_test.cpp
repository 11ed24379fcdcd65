// SPDX-License-Identifier: MIT
// tarnoreq as a service, through the real program: SIGHUP without a terminal reads the
// configuration again; a stop finishes the copy in hand (a second stop, or the stop's
// time running out, calls it off); KEEP serves the requests of a restart; a request or
// command file written in pieces with pauses is read only once written; readiness,
// status, stopping and the watchdog go to the notify socket a test holds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/big_copy.h"
#include "support/iso_image.h"
#include "support/notify_socket.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The size of a file of the site, 0 when it is not there.
std::uintmax_t SizeOf(const Site& site, const std::string& name) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(site.Path(name), error);
  return error ? 0 : size;
}

class Service : public ServerProgramTest {};

TEST_F(Service, SighupWithoutATerminalReadsTheConfigurationAgainAndKeepsServing) {
  Site site;
  site.Configure();
  site.dir.MakeDirectory("REQ2");
  ServerProcess server(site);  // standard input is /dev/null: no terminal
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();

  // The requests now arrive in another directory; the log stays the one it has.
  site.requests = "REQ2";
  site.Configure();
  server.Signal(SIGHUP);
  ASSERT_TRUE(WaitFor([&] {
    return server.Errors().find("SIGHUP: reading TARNOREQ.CFG again") != std::string::npos;
  })) << server.Errors();
  site.dir.Write("REQ2/LAN00001.REQ",
                 "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\nNODE 1\r\nRE-READ\r\n");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_FALSE(server.Ended()) << "a reload is no stop";
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string log = site.Log();
  EXPECT_EQ(Count(log, "File Scan Start"), 1) << log;
  EXPECT_NE(log.find("LAN00001.REQ  RE-READ"), std::string::npos) << log;
  EXPECT_NE(log.find("Scan Terminated"), std::string::npos) << log;
}

// One SIGTERM while a copy runs: the copy is finished, handed over and logged, then
// the server ends in order.
TEST_F(Service, AStopDuringALongCopyFinishesItFirst) {
  Site site;
  MapBigDisc(site);
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  if (!BigCopyRunning(site, server, "LAN00001.REQ", 30)) return;
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(60), 0) << server.Errors();
  EXPECT_EQ(SizeOf(site, "NODE/BIG.ZIP"), std::uintmax_t(1) << 30);
  EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00001.REQ"));
  const std::string log = site.Log();
  EXPECT_NE(log.find("REQ @ "), std::string::npos) << log;
  EXPECT_LT(log.find("REQ @ "), log.find("Scan Terminated")) << log;
  EXPECT_NE(server.Errors().find("stopping: the delivery in hand is finished first"),
            std::string::npos)
      << server.Errors();
}

// A second stop signal, or TARNO_STOP_SECONDS running out, calls the copy off: the
// temporary goes, the request file stays for the next start, and a line says so.
TEST_F(Service, ASecondStopOrTheStopTimeCallsTheCopyOff) {
  struct Case {
    const char* name;
    int signals;
    std::vector<std::string> environment;
    const char* why;
  };
  const Case cases[] = {
      {"a second SIGTERM", 2, {}, "(a second stop signal)"},
      {"TARNO_STOP_SECONDS=1", 1, {"TARNO_STOP_SECONDS=1"}, "(not done 1 seconds after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    MapBigDisc(site);
    for (const std::string& variable : c.environment) site.environment.push_back(variable);
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    // 4 GiB from an image without data blocks: a copy of many seconds.
    if (!BigCopyRunning(site, server, "LAN00001.REQ", 32)) return;
    for (int i = 0; i < c.signals; ++i) {
      server.Signal(SIGTERM);
      // The first is heard before the second comes.
      if (i == 0 && c.signals > 1)
        WaitFor([&] { return server.Errors().find("stopping:") != std::string::npos; });
    }
    EXPECT_EQ(server.Wait(30), 0) << server.Errors();
    EXPECT_FALSE(site.dir.Exists("NODE/BIG.TMP"));
    EXPECT_FALSE(site.dir.Exists("NODE/BIG.ZIP"));
    EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));
    EXPECT_EQ(Count(site.Log(), "REQ @ "), 0) << site.Log();
    EXPECT_NE(site.Log().find("Scan Terminated"), std::string::npos) << site.Log();
    const std::string errors = server.Errors();
    EXPECT_NE(errors.find("stopped during the copy of B:\\BIG.ZIP"), std::string::npos) << errors;
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_NE(errors.find("the request LAN00001.REQ stays for the next start"), std::string::npos)
        << errors;
  }
}

// A server killed while requests wait: with KEEP the next start serves those its
// nodes wrote within the KEEP seconds and drops only the older ones.
TEST_F(Service, KeepServesTheRequestsThatWaitedThroughAKill) {
  Site site;
  // A long interval (the last SCAN line counts): the requests wait for the next pass,
  // which never comes.
  site.Configure("SCAN 600\r\nKEEP 5\r\n");
  {
    ServerProcess first(site, "first");
    ASSERT_TRUE(first.WaitStarted()) << first.Errors();
    site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "OLD ONE");
    // Older than KEEP by the time of the restart.
    Sleep(6000);
    site.dir.Write("CD/FILES/NEW.ZIP", "the new one\r\n");
    site.Request("LAN00002.REQ", "E:\\FILES\\NEW.ZIP", "NEW ONE");
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), 128 + SIGKILL);
  }
  EXPECT_TRUE(site.dir.Exists("REQ/LAN00001.REQ"));
  // The restart passes every second.
  site.Configure("KEEP 5\r\n");
  ServerProcess restart(site, "restart");
  ASSERT_TRUE(restart.WaitStarted()) << restart.Errors();
  // The file is handed over before its request is deleted: both are waited for.
  ASSERT_TRUE(WaitFor([&] {
    return site.dir.Read("NODE/NEW.ZIP") == "the new one\r\n" &&
           !site.dir.Exists("REQ/LAN00002.REQ");
  })) << restart.Output()
      << restart.Errors();
  EXPECT_FALSE(site.dir.Exists("NODE/GAME.ZIP"));
  EXPECT_FALSE(site.dir.Exists("REQ/LAN00001.REQ"));
  EXPECT_EQ(restart.Stop(), 0);
  const std::string log = site.Log();
  EXPECT_NE(log.find("REQ @ "), std::string::npos) << log;
  EXPECT_NE(log.find("LAN00002.REQ  NEW ONE"), std::string::npos) << log;
  EXPECT_NE(log.find("REQ Error -> "), std::string::npos) << log;
  EXPECT_NE(restart.Output().find("older than KEEP 5 seconds, is dropped"), std::string::npos)
      << restart.Output();
  EXPECT_NE(restart.Output().find("KEEP 5: 1 request from before the start will be served"),
            std::string::npos)
      << restart.Output();
}

// A node that writes its request in place, in pieces, with pauses shorter than two
// seconds and without a lock: the server reads it only once it is written.
TEST_F(Service, ARequestWrittenInPiecesWithPausesIsReadWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  };
  const std::string line1 = "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\n";
  const Case cases[] = {
      {"after its first line", {line1, "NODE 1\r\n", "PIECES\r\n"}},
      {"in the middle of its first line",
       {line1.substr(0, 20), line1.substr(20) + "NODE 1\r\nPIECES\r\n"}},
      {"a last line without a line end", {line1 + "NODE 1\r\n", "PIE", "CES"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site;
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    const int fd = open(site.Path("REQ/LAN00001.REQ").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      if (i > 0) Sleep(1500);  // passes come every second meanwhile
      ASSERT_EQ(write(fd, c.pieces[i].data(), c.pieces[i].size()),
                static_cast<ssize_t>(c.pieces[i].size()));
    }
    close(fd);
    ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
        << server.Errors() << site.Log();
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(site.Log().find("LAN00001.REQ  PIECES "), std::string::npos) << site.Log();
    EXPECT_EQ(site.Log().find("REQ Error"), std::string::npos) << site.Log();
  }
}

// The command file the same way: a KILL written in two pieces is not lost to a claim
// of the half-written file.
TEST_F(Service, ACommandFileWrittenInPiecesIsClaimedOnceWritten) {
  Site site;
  site.dir.MakeDirectory("CTL");
  site.Configure("LGOF " + site.Path("CTL/TARNOREQ") + "\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  const int fd = open(site.Path("CTL/TARNOREQ.SVY").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "KI", 2), 2);
  Sleep(1500);
  ASSERT_EQ(write(fd, "LL\r\n", 4), 4);
  close(fd);
  EXPECT_EQ(server.Wait(10), 0) << server.Output() << server.Errors();
  EXPECT_NE(server.Output().find("KILL: ending after this pass"), std::string::npos)
      << server.Output();
  EXPECT_FALSE(site.dir.Exists("CTL/TARNOREQ.SVY"));
  EXPECT_FALSE(site.dir.Exists("CTL/TARNOREQ.CHK"));
}

// Under systemd: READY once the service loop starts, with what it waits for; a
// status for what it does; STOPPING at the end. Both kinds of socket name.
TEST_F(Service, ReadinessStatusAndStoppingGoToTheNotifySocket) {
  struct Case {
    bool abstract;
    bool requestDirectoryThere;
    const char* ready;
  };
  const Case cases[] = {
      {true, true, "READY=1\nSTATUS=waiting for requests in "},
      {false, false, "READY=1\nSTATUS=waiting for the request directory "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready);
    Site site;
    NotifySocket socket(c.abstract ? NotifySocket::AbstractName() : site.Path("notify"));
    ASSERT_TRUE(socket.Bound());
    site.environment.push_back(socket.Variable());
    if (!c.requestDirectoryThere) fs::remove(site.Path("REQ"));
    site.Configure();
    ServerProcess server(site);
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    ASSERT_TRUE(WaitFor([&] { return socket.Find("READY=1") >= 0; })) << server.Errors();
    EXPECT_EQ(socket.Messages()[socket.Find("READY=1")].text.find(c.ready), 0u)
        << socket.Messages()[socket.Find("READY=1")].text;
    if (!c.requestDirectoryThere) site.dir.MakeDirectory("REQ");
    site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "NOTIFIED");
    ASSERT_TRUE(WaitFor([&] { return site.dir.Exists("NODE/GAME.ZIP"); })) << server.Errors();
    EXPECT_TRUE(WaitFor([&] {
      return socket.Find("STATUS=copying GAME.ZIP for LAN00001.REQ: ") >= 0 &&
             socket.Find("STATUS=waiting for requests", socket.Find("STATUS=copying")) >= 0;
    }));
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_GE(socket.Find("STOPPING=1"), 0);
    // Nothing of the watchdog when the manager asked for none.
    EXPECT_EQ(socket.Find("WATCHDOG=1"), -1);
  }
}

// With a watchdog, WATCHDOG=1 comes from every wait: the passes, each piece of a long
// copy, and a child program the server waits for; never later than the interval. The
// interval is long enough that a write the kernel holds back on a loaded machine is
// no stall of the server's.
TEST_F(Service, TheWatchdogIsFedThroughALongCopyAndALongEvent) {
  constexpr double kWatchdogSeconds = 5.0;
  Site site;
  MapBigDisc(site);
  NotifySocket socket(NotifySocket::AbstractName());
  site.environment.push_back(socket.Variable());
  site.environment.push_back("WATCHDOG_USEC=5000000");
  // An event longer than the interval, in every pass.
  site.Configure("TIM1 0\r\nCMD1 /bin/sleep 6\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  // 4 GiB from an image without data blocks: a copy of several seconds.
  if (!BigCopyRunning(site, server, "LAN00001.REQ", 32)) return;
  // The socket is read as the messages come, so none is lost to a full socket.
  ASSERT_TRUE(WaitFor(
      [&] {
        socket.Messages();
        return site.dir.Exists("NODE/BIG.ZIP");
      },
      120))
      << server.Errors() << site.Log();
  // An event after the copy, whole.
  WaitFor(
      [&] {
        const int event = socket.Find("STATUS=running event 1", socket.Find("STATUS=waiting"));
        return event >= 0 && socket.Find("STATUS=", event + 1) >= 0;
      },
      30);
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::vector<NotifySocket::Message>& messages = socket.Messages();
  // The watchdog messages of the whole run, and how many came while the copy went on
  // and while an event ran.
  std::vector<double> fed;
  int during_copy = 0, during_event = 0;
  bool copying = false, in_event = false;
  for (const NotifySocket::Message& message : messages) {
    if (message.text == "WATCHDOG=1") {
      fed.push_back(message.at);
      during_copy += copying ? 1 : 0;
      during_event += in_event ? 1 : 0;
    } else if (message.text.starts_with("STATUS=")) {
      copying = message.text.starts_with("STATUS=copying BIG.ZIP");
      in_event = message.text.starts_with("STATUS=running event 1: /BIN/SLEEP 6");
    }
  }
  EXPECT_GE(during_copy, 2) << "fed between the pieces of the copy";
  EXPECT_GE(during_event, 2) << "fed while the event's program runs";
  double longest = 0;
  double after = 0;
  for (std::size_t i = 1; i < fed.size(); ++i) {
    if (fed[i] - fed[i - 1] > longest) after = fed[i - 1];
    longest = std::max(longest, fed[i] - fed[i - 1]);
  }
  std::string around;
  for (const NotifySocket::Message& message : messages)
    if (message.at >= after - 1 && message.at <= after + longest + 0.1)
      around += std::to_string(message.at - after) + " " + message.text + "\n";
  EXPECT_LT(longest, kWatchdogSeconds) << around;
}

// A request for a file that an image drive does not hold: the journal's line names
// the error the log has, not the image's refusal of writes.
TEST_F(Service, AMissingFileOfAnImageDriveHasOneErrorInLogAndJournal) {
  Site site;
  site.dir.MakeDirectory("DISC");
  site.dir.Write("DISC/THERE.ZIP", "there\r\n");
  if (!HaveXorriso() || !MakeIsoImage(site.Path("DISC"), site.Path("DISC.ISO")))
    GTEST_SKIP() << "needs xorriso";
  site.environment.push_back("TARNO_DRIVE_B=" + site.Path("DISC.ISO"));
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.Request("LAN00001.REQ", "B:\\NONE.ZIP", "MISSING");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Errors();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(site.Log().find("ERR - DOS Error 2  Accessing Drive B:"), std::string::npos)
      << site.Log();
  const std::string journal = server.Output();
  EXPECT_NE(journal.find("source B:\\NONE.ZIP (not found: error 2)"), std::string::npos) << journal;
  EXPECT_NE(journal.find("the source cannot be read: error 2"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("error 5"), std::string::npos) << journal;
}

}  // namespace
}  // namespace tarno::test
