// SPDX-License-Identifier: MIT
// Hostile request files through the real program: each one is refused with its
// "REQ Error" line, the server stays alive and serves the next request, the request
// file goes, and no file beside the expected one is created, changed or removed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

// Drops crafted request files into the request directory of a running server and judges the
// outcome from its log, its output and the node's files. The tests share one order: lay out the
// Site, write its configuration, start the server, wait for Started(), send requests, then stop
// the server before the final look at the log. The first test is driven by a table of these
// entries; the index of an entry gives its request name, which later finds its lines in the log
// and the journal.
struct Hostile {
  const char* what;
  std::string line1;  // the node directory is written as "%N"
};

using HostileRequest = ServerProgramTest;

TEST_F(HostileRequest, EachIsRefusedAndTheServerServesTheNext) {
  Site site;
  // What a refused request must leave as it is.
  site.dir.Write("NODE/VICTIM", "victim\r\n");
  // A copy to HAS.ZIP goes through HAS.TMP, so this file stands in its way. The next two block
  // HAS2.ZIP through a name in the other case and DIR.ZIP through a directory, while self.tmp is
  // itself named as a destination.
  site.dir.Write("NODE/HAS.TMP", "a node's own file\r\n");
  site.dir.Write("NODE/has2.tmp", "lower case\r\n");
  site.dir.Write("NODE/DIR.TMP/INSIDE.TXT", "inside a directory\r\n");
  site.dir.Write("NODE/self.tmp", "mine\r\n");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();

  // The NUL bytes are appended as single characters because a string built from a plain literal
  // would end at the first one.
  const std::vector<Hostile> cases = {
      {"a NUL in the destination",
       std::string("COPY E:\\FILES\\GAME.ZIP %N/VICTIM") + '\0' + ".ZIP"},
      {"a NUL in the source", std::string("COPY E:\\FILES\\GAME.ZIP") + '\0' + "X %N/N1.ZIP"},
      {"a tab making an extra argument", "COPY E:\\FILES\\GAME.ZIP\t-rf %N/T.ZIP"},
      {"an escape in the destination", "COPY E:\\FILES\\GAME.ZIP %N/\x1b[2JE.ZIP"},
      {"another copy word: SH", "SH %R/LAN09999.REQ %N/SH.ZIP"},
      {"another copy word: RM", "RM E:\\FILES\\GAME.ZIP %N/RM.ZIP"},
      {"another copy word: XCOPY", "XCOPY E:\\FILES\\GAME.ZIP %N/XC.ZIP"},
      {"a leading blank", " E:\\FILES\\GAME.ZIP %N/LB.ZIP"},
      {"the temporary exists", "COPY E:\\FILES\\GAME.ZIP %N/HAS.ZIP"},
      {"the temporary exists in another case", "COPY E:\\FILES\\GAME.ZIP %N/HAS2.ZIP"},
      {"the temporary is a directory", "COPY E:\\FILES\\GAME.ZIP %N/DIR.ZIP"},
      {"the destination is a temporary name", "COPY E:\\FILES\\GAME.ZIP %N/NEW.TMP"},
      {"an existing destination of a temporary name", "COPY E:\\FILES\\GAME.ZIP %N/SELF.TMP"},
      {"a temporary name in lower case", "COPY E:\\FILES\\GAME.ZIP %N/q.tmp"},
      {"a destination in the request directory", "COPY E:\\FILES\\GAME.ZIP %R/LAN09999.REQ"},
      {"the note of the temporaries", "COPY E:\\FILES\\GAME.ZIP %R/TARNOREQ.JNL"},
      {"no file name", "COPY E:\\FILES\\GAME.ZIP %N/"},
  };
  // All in one pass, then a good request after them.
  const auto before = Snapshot(site);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    names.push_back(RequestName(i));
    site.RawRequest(names.back(), Expand(cases[i].line1, site) + "\r\nNODE 1\r\nHOSTILE\r\n");
  }
  const std::string log_before = site.Log();
  // One remaining file keeps the wait going, so the checks below start only once the whole batch
  // is gone.
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& name : names)
      if (site.dir.Exists("REQ/" + name)) return false;
    return true;
  })) << server.Errors();
  // A fatal failure inside the helper returns only from the helper; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(ExpectServesTheNextAndChangedNothing(site, server, before));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  const std::string log = site.Log();
  const std::string out = server.Output();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The blank before and the line end after pin the name to the end of its line. A served
    // request has its caller's text after the name instead, as in "LAN20000.REQ  GOOD".
    EXPECT_NE(log.find(" " + names[i] + "\r\n"), std::string::npos) << log;
    // The journal names the request after its error line.
    EXPECT_NE(out.find("  request " + site.Path("REQ") + "/" + names[i] + ": source "),
              std::string::npos)
        << out;
  }
  // With a name found for each case above, an exact total also rules out a second error line for
  // the same request.
  EXPECT_EQ(Count(log, "REQ Error -> "), static_cast<int>(cases.size())) << log;
  EXPECT_EQ(Count(log, "HOSTILE"), 0) << log;
  EXPECT_EQ(Count(log, "LAN20000.REQ  GOOD"), 1) << log;
  // The journal never carries a raw control character from a request.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\t'), std::string::npos);
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

TEST_F(HostileRequest, ControlCharactersOfTheCallersTextNeverReachTheLogRaw) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); }));
  // The literal is split before DOE because D is a hex digit: joined, the escape would be read as
  // \x07D, a different character.
  site.RawRequest("LAN00001.REQ", "COPY E:\\FILES\\GAME.ZIP " + site.Path("NODE") +
                                      "/GAME.ZIP\r\nNODE 1\r\nJOHN\x1b[31m\x07" + "DOE\r\n");
  ASSERT_TRUE(WaitFor([&] { return site.Log().find("LAN00001.REQ") != std::string::npos; }));
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = site.Log();
  // Each control character becomes one question mark and the printable rest of the sequence stays,
  // so the text keeps its 13 characters and the padding before the file name still fits.
  EXPECT_NE(log.find("LAN00001.REQ  JOHN?[31m?DOE        GAME.ZIP     "), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find('\x07'), std::string::npos);
}

TEST_F(HostileRequest, SourcesThatAreNoFilesAreDroppedWithTheirErrorLine) {
  Site site;
  site.dir.MakeDirectory("CD/FILES/ADIR");
  std::error_code ignored;
  // Reading this source never reaches an end, so a server that copied it would not finish.
  fs::create_symlink("/dev/zero", site.Path("CD/FILES/ZERO"), ignored);
  // Opening a pipe for reading normally blocks until a writer comes, and none does here. Where the
  // pipe cannot be made, its case is left out.
  const bool fifo = mkfifo(site.Path("CD/FILES/PIPE").c_str(), 0644) == 0;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); }));
  std::vector<std::string> sources = {"ADIR", "ZERO"};
  if (fifo) sources.push_back("PIPE");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    const std::string name = "LAN0000" + std::to_string(i) + ".REQ";
    site.RawRequest(name, "COPY E:\\FILES\\" + sources[i] + " " + site.Path("NODE") + "/" +
                              sources[i] + ".ZIP\r\n\r\nCALLER\r\n");
    // Sent one at a time, so a server stuck on a source fails under that source's name.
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
  // Comparing the whole directory also catches a leftover temporary, whatever its name.
  EXPECT_EQ(node, std::vector<std::string>{"GAME.ZIP"});
}

}  // namespace
}  // namespace tarno::test
