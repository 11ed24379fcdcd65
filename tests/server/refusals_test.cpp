// SPDX-License-Identifier: MIT
// Requests that the server refuses or drops, through the real program: line 1 with a
// control character or another copy word, destinations that are a temporary, a
// directory, a request or a file of the server itself, sources that are no files, and
// a request too big to read. Each is refused with its "REQ Error" or "ERR" line and
// the reason in the journal; the server stays alive and serves the next request, the
// request file goes, and no file beside the expected one is created, changed or
// removed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/file_bytes.h"
#include "support/refusal_reasons.h"
#include "support/scratch_directory.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using Refusals = ServerProgramTest;

// The journal line that names the request file `name` after its error line.
std::string JournalLineOf(const std::string& out, const std::string& request_file) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  request " + request_file + ":")) return line;
  return {};
}

TEST_F(Refusals, EachIsRefusedWithItsReasonAndTheServerServesTheNext) {
  Site site;
  // What a refused request must leave as it is.
  site.dir.Write("NODE/VICTIM", "victim\r\n");
  site.dir.Write("NODE/HAS.TMP", "a node's own file\r\n");
  site.dir.Write("NODE/has2.tmp", "lower case\r\n");
  site.dir.Write("NODE/DIR.TMP/INSIDE.TXT", "inside a directory\r\n");
  site.dir.Write("NODE/self.tmp", "mine\r\n");
  // Commands a node would hand the server through its command file.
  site.dir.Write("NODE/KILL.TXT", "KILL\r\nREAD\r\n");
  fs::create_directory_symlink(site.dir.Path(), site.Path("NODE/UP"));
  // The command file is SERVER.SVY beside the configuration.
  site.Configure("LGOF " + site.Path("SERVER") + "\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  struct Case {
    const char* what;
    std::string line1;        // %N the node directory, %R the request directory, %S the site
    std::string_view reason;  // how the journal line of the request ends (marks as in line1)
  };
  using namespace refusal;
  const std::vector<Case> cases = {
      {"a NUL in the destination",
       std::string("COPY E:\\FILES\\GAME.ZIP %N/VICTIM") + '\0' + ".ZIP", kControlCharacter},
      {"a NUL in the source", std::string("COPY E:\\FILES\\GAME.ZIP") + '\0' + "X %N/N1.ZIP",
       kControlCharacter},
      {"a tab making an extra argument", "COPY E:\\FILES\\GAME.ZIP\t-rf %N/T.ZIP",
       kControlCharacter},
      {"an escape in the destination", "COPY E:\\FILES\\GAME.ZIP %N/\x1b[2JE.ZIP",
       kControlCharacter},
      {"a DEL in the destination", "COPY E:\\FILES\\GAME.ZIP %N/DEL\x7f.ZIP", kControlCharacter},
      {"another copy word: SH", "SH %R/LAN09999.REQ %N/SH.ZIP", kNotCopy},
      {"another copy word: RM", "RM E:\\FILES\\GAME.ZIP %N/RM.ZIP", kNotCopy},
      {"another copy word: XCOPY", "XCOPY E:\\FILES\\GAME.ZIP %N/XC.ZIP", kNotCopy},
      {"a leading blank", " E:\\FILES\\GAME.ZIP %N/LB.ZIP", kNotCopy},
      {"the temporary exists", "COPY E:\\FILES\\GAME.ZIP %N/HAS.ZIP",
       "the temporary %N/HAS.TMP exists already"},
      {"the temporary exists in another case", "COPY E:\\FILES\\GAME.ZIP %N/HAS2.ZIP",
       "the temporary %N/HAS2.TMP exists already"},
      {"the temporary is a directory", "COPY E:\\FILES\\GAME.ZIP %N/DIR.ZIP",
       "the temporary %N/DIR.TMP exists already"},
      {"the destination is a temporary name", "COPY E:\\FILES\\GAME.ZIP %N/NEW.TMP",
       kTemporaryName},
      {"an existing destination of a temporary name", "COPY E:\\FILES\\GAME.ZIP %N/SELF.TMP",
       kTemporaryName},
      {"a temporary name in lower case", "COPY E:\\FILES\\GAME.ZIP %N/q.tmp", kTemporaryName},
      {"no file name", "COPY E:\\FILES\\GAME.ZIP %N/", kNoFile},
      {"the directory itself", "COPY %N/KILL.TXT %N/.", kNoFile},
      {"the directory above", "COPY %N/KILL.TXT %N/..", kNoFile},
      {"a request", "COPY E:\\FILES\\GAME.ZIP %R/LAN09999.REQ", kRequestDirectory},
      {"a request, a blank at the end", "COPY %N/KILL.TXT %R/LAN09999.REQ ", kRequestDirectory},
      {"the command file", "COPY %N/KILL.TXT %S/SERVER.SVY", kServerFile},
      {"the command file in lower case", "COPY %N/KILL.TXT %S/server.svy", kServerFile},
      {"the command file through a link to its directory", "COPY %N/KILL.TXT %N/UP/SERVER.SVY",
       kServerFile},
      {"the claimed command file, blanks at the end", "COPY %N/KILL.TXT %N/../SERVER.CHK  ",
       kServerFile},
      {"the configuration on the drive", "COPY %N/KILL.TXT %S\\tarnoreq.cfg", kServerFile},
      {"the configuration by a relative name", "COPY %N/KILL.TXT tarnoreq.cfg",
       kDestinationNotOnDrive},
      {"the log", "COPY %N/KILL.TXT %S/act.log", kServerFile},
  };
  // All in one pass, then a good request after them.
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
    // The journal names the request after its error line, and why it was refused.
    const std::string line = JournalLineOf(out, site.Path("REQ") + "/" + RequestName(i));
    EXPECT_TRUE(
        line.starts_with("  request " + site.Path("REQ") + "/" + RequestName(i) + ": source "))
        << out;
    EXPECT_TRUE(line.ends_with(": " + Expand(std::string(cases[i].reason), site))) << line;
  }
  EXPECT_EQ(Count(log, "REQ Error -> "), static_cast<int>(cases.size())) << log;
  EXPECT_EQ(Count(log, "REQ @ "), 1) << log;
  EXPECT_EQ(Count(log, "HOSTILE"), 0) << log;
  EXPECT_EQ(Count(log, "LAN20000.REQ  GOOD"), 1) << log;
  EXPECT_EQ(out.find("KILL:"), std::string::npos) << out;
  EXPECT_EQ(out.find("READ:"), std::string::npos) << out;
  // The journal never carries a raw control character from a request.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\t'), std::string::npos);
  EXPECT_EQ(out.find('\0'), std::string::npos);
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
}

TEST_F(Refusals, ControlCharactersOfTheCallersTextNeverReachTheLogRaw) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); }));
  site.RawRequest(
      "LAN00001.REQ",
      std::string("COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\nNODE 1\r\nJOHN\x1b[31m\x07") +
          "DOE\r\n");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("LAN00001.REQ") != std::string::npos; }));
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = site.Log();
  EXPECT_NE(log.find("LAN00001.REQ  JOHN?[31m?DOE        GAME.ZIP     "), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
}

TEST_F(Refusals, SourcesThatAreNoFilesAreDroppedWithTheirErrorLine) {
  Site site;
  site.dir.MakeDirectory("CD/FILES/ADIR");
  std::error_code ignored;
  fs::create_symlink("/dev/zero", site.Path("CD/FILES/ZERO"), ignored);
  const bool fifo = mkfifo(site.Path("CD/FILES/PIPE").c_str(), 0644) == 0;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); }));
  std::vector<std::string> sources = {"ADIR", "ZERO"};
  if (fifo) sources.push_back("PIPE");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    const std::string name = "LAN0000" + std::to_string(i) + ".REQ";
    site.RawRequest(name, "COPY E:\\FILES\\" + sources[i] + " C:\\NODE\\" + sources[i] +
                              ".ZIP\r\n\r\nCALLER\r\n");
    ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/" + name); }, 10)) << server.Errors();
    EXPECT_FALSE(site.dir.Exists("NODE/" + sources[i] + ".ZIP"));
  }
  site.Request("LAN00009.REQ", "E:\\FILES\\GAME.ZIP", "AFTER");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }));
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Count(site.Log(), "ERR - DOS Error 5  Accessing Drive E:"),
            static_cast<int>(sources.size()))
      << site.Log();
  std::vector<std::string> node;
  for (const auto& entry : fs::directory_iterator(site.Path("NODE")))
    node.push_back(entry.path().filename().string());
  EXPECT_EQ(node, std::vector<std::string>{"GAME.ZIP"});
}

TEST_F(Refusals, ARequestOfATerabyteIsNotReadToItsEnd) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  // No data blocks and no line end: reading it whole would take many minutes.
  site.dir.Write("REQ/HUGE.NEW", "COPY E:\\FILES\\GAME.ZIP ");
  std::error_code error;
  fs::resize_file(site.Path("REQ/HUGE.NEW"), std::uintmax_t(1) << 40, error);
  if (error)
    GTEST_SKIP() << "needs a file system with sparse files of a terabyte: " << error.message();
  fs::rename(site.Path("REQ/HUGE.NEW"), site.Path("REQ/LAN00001.REQ"));
  site.Request("LAN00002.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  // Without a line end it is read once it has stayed as it is for two seconds.
  EXPECT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_NE(site.Log().find("REQ Error -> "), std::string::npos) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
}

// Requests reach only the mapped drives: the server's environment from /proc, a file
// behind a link that leads out of the node's drive, host and relative destinations, a
// destination directory that a link leads out of the drive. Each is refused with the
// reason that names HOST ON, and nothing is made; with HOST ON in the configuration
// the same requests are served, as before the drives alone were.
TEST_F(Refusals, OnlyTheMappedDrivesAreReachedUnlessHostIsOn) {
  ScratchDirectory outside;
  outside.Write("SECRET", "the secret\r\n");
  outside.MakeDirectory("DIR");
  using namespace refusal;
  struct Case {
    const char* what;
    std::string line1;
    std::string_view reason;
    std::string delivered;  // where HOST ON delivers it
  };
  for (const bool host_on : {false, true}) {
    SCOPED_TRACE(host_on ? "HOST ON" : "without HOST ON");
    Site site;
    fs::create_symlink(outside / "SECRET", site.Path("NODE/SHADOW"));
    fs::create_directory_symlink(outside / "DIR", site.Path("NODE/OUT"));
    const std::vector<Case> cases = {
        {"the server's environment", "COPY /proc/self/environ C:\\NODE\\ENV.TXT", kSourceNotOnDrive,
         site.Path("NODE/ENV.TXT")},
        {"a relative source", "COPY TARNOREQ.CFG C:\\NODE\\CFG.TXT", kSourceNotOnDrive,
         site.Path("NODE/CFG.TXT")},
        {"a link out of the node's drive", "COPY C:\\NODE\\SHADOW C:\\NODE\\SHADOW.TXT",
         kSourceLeavesDrive, site.Path("NODE/SHADOW.TXT")},
        {"a host destination", "COPY E:\\FILES\\GAME.ZIP " + (outside / "DIR/HOST.ZIP"),
         kDestinationNotOnDrive, outside / "DIR/HOST.ZIP"},
        {"a relative destination", "COPY E:\\FILES\\GAME.ZIP NODE\\REL.ZIP", kDestinationNotOnDrive,
         site.Path("NODE/REL.ZIP")},
        {"a directory behind a link out of the drive",
         "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\OUT\\LINKED.ZIP", kDestinationLeavesDrive,
         outside / "DIR/LINKED.ZIP"},
    };
    site.Configure(host_on ? "HOST ON\r\n" : "");
    ServerProcess server(site);
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    for (std::size_t i = 0; i < cases.size(); ++i)
      site.RawRequest(RequestName(i), cases[i].line1 + "\r\nNODE 1\r\nREACHING\r\n");
    ASSERT_TRUE(WaitFor([&] {
      for (std::size_t i = 0; i < cases.size(); ++i)
        if (site.dir.Exists("REQ/" + RequestName(i))) return false;
      return true;
    })) << server.Errors();
    EXPECT_EQ(server.Stop(), 0) << server.Errors();
    const std::string out = server.Output();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].what);
      const std::string line = JournalLineOf(out, site.Path("REQ") + "/" + RequestName(i));
      std::error_code ignored;
      if (host_on) {
        EXPECT_TRUE(fs::exists(cases[i].delivered)) << out;
        EXPECT_TRUE(line.empty()) << line;
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(cases[i].delivered, ignored)));
        EXPECT_TRUE(line.ends_with(": " + std::string(cases[i].reason))) << line;
      }
    }
    const std::string log = site.Log();
    EXPECT_EQ(Count(log, host_on ? "REQ @ " : "REQ Error -> "), static_cast<int>(cases.size()))
        << log;
    if (host_on) {
      EXPECT_EQ(ReadFileBytes(site.Path("NODE/SHADOW.TXT")), "the secret\r\n");
    }
    EXPECT_TRUE(fs::is_empty(outside / "DIR") || host_on);
    for (const char* name : {"DIR/HOST.ZIP", "DIR/LINKED.ZIP"}) fs::remove(outside / name);
  }
}

}  // namespace
}  // namespace tarno::test
