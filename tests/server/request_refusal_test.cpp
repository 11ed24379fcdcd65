// SPDX-License-Identifier: MIT
#include "server/request_refusal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/recording_command_runner.h"
#include "server/request_line.h"
#include "support/refusal_reasons.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ServerRig;
using test::WriteFile;

// The line with its control characters spelled out, for the trace of a failing case.
std::string Spelled(std::string_view line) {
  std::string spelled;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      spelled += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    spelled += escape;
  }
  return spelled;
}

// Drive C: holds the request directory, a node and the log; the server's configuration
// is in the current directory. Each line 1 is read as ParseRequest reads it.
class RequestRefusalTest : public test::DrivesFixture {
 protected:
  RequestRefusalTest() {
    Server& server = rig_.server;
    server.config.RequestDir = "C:\\REQUESTS\\";
    server.config.CommandFileOn = true;
    server.config.CommandFileBase = "C:\\NODE1\\SERVER";
    server.log.LoggingOn = true;
    server.log.LogPath = "C:\\LOGS\\ACTIVITY.LOG";
  }

  // The refusal of a request whose first line is `line`, "" when it is served.
  std::string RefusalOf(const std::string& line) {
    Server& server = rig_.server;
    WriteFile(Request("LAN00001.REQ"), line + "\r\nNODE 1\r\nCALLER\r\n");
    ClearRequestFields(server.request);
    EXPECT_EQ(server.request.requestFile.OpenRead(Request("LAN00001.REQ")), 0);
    ParseRequest(server);
    server.request.requestFile.Close();
    const char* refusal = RequestRefusal(server);
    return refusal == nullptr ? "" : refusal;
  }

  RecordingCommandRunner runner_;
  ServerRig rig_{runner_};
};

TEST_F(RequestRefusalTest, EachLineOneGetsItsReason) {
  struct Case {
    std::string line;
    std::string_view refusal;  // "" when the request is served
  };
  using namespace test::refusal;
  const std::vector<Case> cases = {
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\A.ZIP", ""},
      {"copy E:\\FILES\\A.ZIP C:\\NODE1\\A.ZIP ", ""},
      // The server's names are its own only where the server keeps them.
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\LAN09999.REQ", ""},
      {"COPY E:\\FILES\\A.ZIP C:\\REQUESTS\\SERVER.SVY", ""},
      {std::string("COPY E:\\FILES\\A.ZIP C:\\NODE1\\A") + '\0' + ".ZIP", kControlCharacter},
      {"COPY E:\\FILES\\A.ZIP\t-rf C:\\NODE1\\A.ZIP", kControlCharacter},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\\x1b[2JA.ZIP", kControlCharacter},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\DEL\x7f.ZIP", kControlCharacter},
      {"COPY E:\\FILES\\A\x7f.ZIP C:\\NODE1\\A.ZIP", kControlCharacter},
      {"COPY\x7f E:\\FILES\\A.ZIP C:\\NODE1\\A.ZIP", kControlCharacter},
      {"XCOPY E:\\FILES\\A.ZIP C:\\NODE1\\A.ZIP", kNotCopy},
      {" E:\\FILES\\A.ZIP C:\\NODE1\\A.ZIP", kNotCopy},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\", kNoFile},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\.", kNoFile},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\..", kNoFile},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\   ", kNoFile},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\NEW.TMP", kTemporaryName},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\new.tmp  ", kTemporaryName},
      {"COPY E:\\FILES\\A.ZIP C:\\REQUESTS\\LAN09999.REQ", kRequestDirectory},
      {"COPY E:\\FILES\\A.ZIP C:\\REQUESTS\\LAN0999.REQ", kRequestDirectory},
      {"COPY E:\\FILES\\A.ZIP C:\\..\\..\\TARNOREQ.CFG", ""},  // ".." stays at the root
      {"COPY E:\\FILES\\A.ZIP TARNOREQ.CFG", kDestinationNotOnDrive},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\SERVER.SVY", kServerFile},
      {"COPY E:\\FILES\\A.ZIP c:\\node1\\server.chk", kServerFile},
      {"COPY E:\\FILES\\A.ZIP C:\\LOGS\\activity.log", kServerFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 1: \"" + Spelled(c.line) + "\"");
    EXPECT_EQ(RefusalOf(c.line), c.refusal);
  }
}

// Requests reach the mapped drives alone: a host path, a path without a drive and a
// directory that a link leads out of its drive are refused, with the reason that names
// HOST ON; with HOST ON they are served as before (the server's own files still not).
TEST_F(RequestRefusalTest, OnlyTheMappedDrivesAreReachedUnlessHostIsOn) {
  const std::string outside = dir_ / "outside";
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, dir_ / "c/NODE1/OUT");
  fs::create_directory_symlink(dir_ / "c/LOGS", dir_ / "c/NODE1/LOGS");
  struct Case {
    std::string line;
    std::string_view refusal;  // without HOST ON
    std::string_view hostOn;   // with it
  };
  using namespace test::refusal;
  const std::vector<Case> cases = {
      {"COPY /etc/passwd C:\\NODE1\\A.ZIP", kSourceNotOnDrive, ""},
      {"COPY \\ETC\\PASSWD C:\\NODE1\\A.ZIP", kSourceNotOnDrive, ""},
      {"COPY FILES\\A.ZIP C:\\NODE1\\A.ZIP", kSourceNotOnDrive, ""},
      {"COPY E:\\FILES\\A.ZIP " + outside + "/A.ZIP", kDestinationNotOnDrive, ""},
      {"COPY E:\\FILES\\A.ZIP NODE1\\A.ZIP", kDestinationNotOnDrive, ""},
      {"COPY E:\\FILES\\A.ZIP TARNOREQ.CFG", kDestinationNotOnDrive, kServerFile},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\OUT\\A.ZIP", kDestinationLeavesDrive, ""},
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\OUT\\..\\A.ZIP", "", ""},  // ".." undoes it in DOS
      {"COPY E:\\FILES\\A.ZIP C:\\NODE1\\LOGS\\ACTIVITY.LOG", kServerFile, kServerFile},
      {"COPY E:A.ZIP C:A.ZIP", "", ""},             // at the drives' roots
      {"COPY Q:\\A.ZIP C:\\NODE1\\A.ZIP", "", ""},  // an unmapped drive: its error line later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line 1: \"" + c.line + "\"");
    rig_.server.config.HostOn = false;
    EXPECT_EQ(RefusalOf(c.line), c.refusal);
    rig_.server.config.HostOn = true;
    EXPECT_EQ(RefusalOf(c.line), c.hostOn);
  }
}

// With CMNT the temporary is the comment command's one argument, "./" and its name:
// a name that would not reach it whole refuses the request; without CMNT it is served.
TEST_F(RequestRefusalTest, WithACommentCommandTheTemporaryMustReachItWhole) {
  using namespace test::refusal;
  for (const char* name :
       {"R>X.ZIP", "R<X.ZIP", "P|TEE.ZIP", "TWO WORDS.ZIP", "-RF.ZIP", "--HELP", "A.B.C  "}) {
    SCOPED_TRACE(name);
    const std::string line = std::string("COPY E:\\FILES\\A.ZIP C:\\NODE1\\") + name;
    rig_.server.config.CommentOn = true;
    const bool whole = std::string_view(name) == "A.B.C  ";  // blanks at the end are no part
    EXPECT_EQ(RefusalOf(line), whole ? "" : kCommentCannotReach);
    rig_.server.config.CommentOn = false;
    EXPECT_EQ(RefusalOf(line), "");
  }
}

// A check that cannot be made refuses: the directory of a file of the server that
// cannot be looked up counts as the destination's own.
TEST_F(RequestRefusalTest, ALookUpThatFailsRefusesTheNamesItGuards) {
  using namespace test::refusal;
  rig_.server.config.CommandFileBase = "C:\\GONE\\SERVER";
  EXPECT_EQ(RefusalOf("COPY E:\\FILES\\A.ZIP C:\\NODE1\\SERVER.SVY"), kServerFile);
  EXPECT_EQ(RefusalOf("COPY E:\\FILES\\A.ZIP C:\\NODE1\\OTHER.SVY"), "");
  rig_.server.config.RequestDir = "C:\\GONE\\";
  EXPECT_EQ(RefusalOf("COPY E:\\FILES\\A.ZIP C:\\NODE1\\LAN00001.REQ"), kRequestDirectory);
}

TEST_F(RequestRefusalTest, TheServersFilesAreItsOwnOnlyWhileItUsesThem) {
  rig_.server.config.CommandFileOn = false;
  rig_.server.log.LoggingOn = false;
  EXPECT_EQ(RefusalOf("COPY E:\\FILES\\A.ZIP C:\\NODE1\\SERVER.SVY"), "");
  EXPECT_EQ(RefusalOf("COPY E:\\FILES\\A.ZIP C:\\LOGS\\ACTIVITY.LOG"), "");
}

}  // namespace
}  // namespace tarno
