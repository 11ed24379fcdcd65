// SPDX-License-Identifier: MIT
// The entries of the request directory as a node can make them, through the real
// program: names that hold a separator beside a link of that name, names that hold
// control characters, and entries under a request's name that are no files. A name is
// never read again as a path, the log and the journal never carry a raw control
// character, and what is no request file is said once and left as it is.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using RequestEntries = ServerProgramTest;

// "LAN\DATA.REQ" and "LAN\SAVE.TMP" are names of the request directory, and "LAN" is a
// link there to another directory holding DATA.REQ and SAVE.TMP: joined to the
// directory's path and read as a DOS path, the names would be those files.
TEST_F(RequestEntries, ANameHoldingASeparatorIsNoRequestAndNoFileElsewhereIsTouched) {
  Site site;
  site.dir.Write("OTHER/DATA.REQ",
                 "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\STOLEN.ZIP\r\n\r\nOTHER\r\n");
  site.dir.Write("OTHER/SAVE.TMP", "the other directory's\r\n");
  fs::create_directory_symlink(site.Path("OTHER"), site.Path("REQ/LAN"));
  site.dir.Write("REQ/LAN\\SAVE.TMP", "a stale temporary of that name\r\n");
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.RawRequest("LAN\\DATA.REQ",
                  "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\HOSTILE.ZIP\r\n\r\nHOSTILE\r\n");
  // Passes go by; a good request is served after them.
  const auto before = Snapshot(site);
  ASSERT_NO_FATAL_FAILURE(ExpectServesTheNextAndChangedNothing(site, server, before));
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  EXPECT_EQ(site.dir.Read("OTHER/DATA.REQ"),
            "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\STOLEN.ZIP\r\n\r\nOTHER\r\n");
  EXPECT_EQ(site.dir.Read("OTHER/SAVE.TMP"), "the other directory's\r\n");
  EXPECT_TRUE(site.dir.Exists("REQ/LAN\\DATA.REQ"));
  EXPECT_FALSE(site.dir.Exists("NODE/STOLEN.ZIP"));
  EXPECT_FALSE(site.dir.Exists("NODE/HOSTILE.ZIP"));
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ Error"), 0) << site.Log();
}

// An escape sequence and a line end in request names: the log keeps one line per
// request, and neither it nor the journal carries the raw bytes.
TEST_F(RequestEntries, ControlCharactersOfRequestNamesAreQuestionMarksInLogAndJournal) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  site.dir.Write("CD/FILES/TWO.ZIP", "two\r\n");
  site.RawRequest("LAN\x1b[2JX.REQ",
                  "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\GAME.ZIP\r\n\r\nESCAPE\r\n");
  site.RawRequest("LAN0\r\n12.REQ", "COPY E:\\FILES\\TWO.ZIP C:\\NODE\\TWO.ZIP\r\n\r\nCR LF\r\n");
  site.RawRequest("LAN1\t\a23.REQ", "COPY E:\\FILES\\NONE.ZIP C:\\NODE\\NONE.ZIP\r\n\r\nTAB\r\n");
  ASSERT_TRUE(WaitFor([&] {
    return site.dir.Exists("NODE/GAME.ZIP") && site.dir.Exists("NODE/TWO.ZIP") &&
           Count(site.Log(), "ERR - DOS Error") == 1;
  })) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
  const std::string log = site.Log();
  EXPECT_NE(log.find(" LAN?[2JX.REQ  ESCAPE   "), std::string::npos) << log;
  EXPECT_NE(log.find(" LAN0??12.REQ  CR LF   "), std::string::npos) << log;
  // Every line ends where its CR LF is, and none holds another control character.
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = log.substr(start, end - start);
    for (const char c : line)
      EXPECT_GE(static_cast<unsigned char>(c), 32) << "in the log line \"" << line << '"';
  }
  EXPECT_EQ(start, log.size());
  const std::string out = server.Output();
  EXPECT_NE(out.find("/REQ/LAN1??23.REQ: source E:\\FILES\\NONE.ZIP"), std::string::npos) << out;
  for (const char raw : {'\x1b', '\r', '\t', '\a'}) EXPECT_EQ(out.find(raw), std::string::npos);
}

// A FIFO, a directory, a dangling link and a link to a request file elsewhere under
// requests' names, there at the start and made while the server runs: one line each
// on standard output, once, and each left as it is; the link's target is never read.
TEST_F(RequestEntries, EntriesThatAreNoFilesAreSaidOnceAndLeftAsTheyAre) {
  Site site;
  site.dir.Write("NODE/REAL.REQ",
                 "COPY E:\\FILES\\GAME.ZIP C:\\NODE\\LINKED.ZIP\r\n\r\nLINKED\r\n");
  ASSERT_EQ(mkfifo(site.Path("REQ/LAN00001.REQ").c_str(), 0600), 0);
  site.dir.MakeDirectory("REQ/LAN00002.REQ");
  fs::create_symlink(site.Path("NOWHERE"), site.Path("REQ/LAN00003.REQ"));
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  fs::create_symlink(site.Path("NODE/REAL.REQ"), site.Path("REQ/LAN00004.REQ"));
  ASSERT_EQ(mkfifo(site.Path("REQ/LAN00005.REQ").c_str(), 0600), 0);
  // Several passes, and a request served after them.
  ASSERT_TRUE(WaitFor([&] { return Count(server.Output(), "not a request file") == 5; }))
      << server.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  site.Request("LAN20000.REQ", "E:\\FILES\\GAME.ZIP", "GOOD");
  ASSERT_TRUE(WaitFor([&] { return site.dir.Read("NODE/GAME.ZIP") == "the game\r\n"; }))
      << server.Errors();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();

  const std::string out = server.Output();
  const std::string dir = site.Path("REQ") + "/";
  const std::vector<std::string> said = {
      dir + "LAN00001.REQ is a FIFO", dir + "LAN00002.REQ is a directory",
      dir + "LAN00003.REQ is a dangling link", dir + "LAN00004.REQ is a link",
      dir + "LAN00005.REQ is a FIFO"};
  for (const std::string& line : said) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Count(out, line + ", not a request file: left as it is\n"), 1) << out;
  }
  EXPECT_EQ(Count(out, "not a request file"), 5) << out;
  for (int i = 1; i <= 5; ++i)
    EXPECT_TRUE(site.dir.Exists("REQ/LAN0000" + std::to_string(i) + ".REQ"));
  EXPECT_TRUE(fs::is_fifo(site.Path("REQ/LAN00001.REQ")));
  EXPECT_TRUE(fs::is_directory(site.Path("REQ/LAN00002.REQ")));
  EXPECT_FALSE(site.dir.Exists("NODE/LINKED.ZIP"));
  EXPECT_TRUE(site.dir.Exists("NODE/REAL.REQ"));
  EXPECT_EQ(Count(site.Log(), "REQ @ "), 1) << site.Log();
  EXPECT_EQ(Count(site.Log(), "REQ Error"), 0) << site.Log();
}

}  // namespace
}  // namespace tarno::test
