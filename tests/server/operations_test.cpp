// SPDX-License-Identifier: MIT
// Running the server as a sysop does, through the real program: events that cannot
// start or that fail, the warnings of a configuration, the start-up line, the check
// mode, and the journal's priorities.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/test_user.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using Operations = ServerProgramTest;

// The lines of a text that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (line.find(part) != std::string::npos) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// JOURNAL_STREAM naming the file a server's output goes to: made before the server
// starts, which opens it again without making it anew.
std::string JournalStreamOf(const std::string& path) {
  if (!fs::exists(path)) std::ofstream(path).flush();
  struct stat st {};
  stat(path.c_str(), &st);
  return "JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The environment of a site's server, and more.
std::vector<std::string> SiteEnvironment(const Site& site, std::vector<std::string> more = {}) {
  more.push_back("TARNO_DRIVE_E=" + site.Path("CD"));
  more.push_back("TARNO_LOCK_DIR=" + site.LockDir());
  more.push_back("TARNO_STATE_DIR=" + site.StateDir());
  return more;
}

TEST_F(Operations, EventsThatCannotStartOrFailAreReportedAndTheLogStaysAsItWas) {
  Site site;
  site.dir.Write("FAIL.SH", "#!/bin/sh\nexit 3\n");
  site.dir.Write("KILLED.SH", "#!/bin/sh\nkill -KILL $$\n");
  site.dir.Write("FINE.SH", "#!/bin/sh\nexit 0\n");
  for (const char* script : {"FAIL.SH", "KILLED.SH", "FINE.SH"})
    chmod(site.Path(script).c_str(), 0755);
  // Every pass runs the timed events; the daily one at 00:00 waits for tomorrow.
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nLOGS " +
                                     site.Path(site.log) + "\r\nTIM1 0\r\nCMD1 " +
                                     site.Path("nope-hourly") + "\r\nTIM2 0\r\nCMD2 " +
                                     site.Path("FAIL.SH") + "\r\n");
  ServerProcess server(site);
  ASSERT_TRUE(WaitFor([&] { return Count(server.Errors(), "event 2") >= 2; })) << server.Errors();
  EXPECT_EQ(server.Stop(), 0);
  const std::string upper_site = [&] {
    std::string upper = site.dir.Path();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }();
  const std::vector<std::string> missing = LinesWith(server.Errors(), "event 1");
  ASSERT_FALSE(missing.empty()) << server.Errors();
  // The command as configured (upper-cased, as every line is), its host path, why.
  EXPECT_EQ(missing[0], "tarnoreq: event 1 (CMD1 " + upper_site +
                            "/NOPE-HOURLY) could not be started: " + site.Path("NOPE-HOURLY") +
                            ": file not found");
  EXPECT_EQ(LinesWith(server.Errors(), "event 2")[0],
            "tarnoreq: event 2 (CMD2 " + upper_site + "/FAIL.SH) ended with exit code 3");
  // The log has its blocks and nothing of the events.
  const std::string log = site.Log();
  EXPECT_EQ(log.find("event"), std::string::npos) << log;
  EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;

  // A signal, and a command that runs well, which says nothing.
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nTIM1 0\r\nCMD1 " +
                                     site.Path("KILLED.SH") + "\r\nTIM2 0\r\nCMD2 " +
                                     site.Path("FINE.SH") + "\r\n");
  ServerProcess again(site, "again");
  ASSERT_TRUE(WaitFor([&] { return Count(again.Output(), "FINE.SH") >= 2; })) << again.Output();
  EXPECT_EQ(again.Stop(), 0);
  EXPECT_EQ(LinesWith(again.Errors(), "event 1")[0],
            "tarnoreq: event 1 (CMD1 " + upper_site + "/KILLED.SH) ended with signal 9 (Killed)");
  EXPECT_TRUE(LinesWith(again.Errors(), "event 2").empty()) << again.Errors();
}

// Each kind of line that the server reads otherwise than meant gives one warning, at
// start-up and again after READ; the server serves as before.
TEST_F(Operations, ConfigurationWarningsAtStartAndAfterRead) {
  Site site;
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nLOGS " +
                                     site.Path(site.log) + "\r\nREQ /x\r\nSCAN\r\nTIM1 ten\r\n" +
                                     "TIM3 25:99\r\nLGOF " + site.Path("REQ/SERVER") +
                                     "\r\nHOST ON\r\nPATH C:\\UTIL\r\n");
  const std::vector<std::string> warnings = {
      "tarnoreq: TARNOREQ.CFG line 4: REQ /x: unknown keyword REQ; the line is ignored",
      "tarnoreq: TARNOREQ.CFG line 5: SCAN: SCAN has no value; the line is ignored",
      std::string("tarnoreq: TARNOREQ.CFG line 6: TIM1 ten: the number TEN cannot be read; ") +
          "it counts as 0 minutes (every pass)",
      std::string("tarnoreq: TARNOREQ.CFG line 7: TIM3 25:99: 25:99 is not a time of day ") +
          "HH:MM (00:00 to 23:59); the event never runs",
      "tarnoreq: TARNOREQ.CFG line 8: LGOF " + site.Path("REQ/SERVER") +
          ": the command file is in the request directory, where every node can write it"};
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  EXPECT_EQ(LinesWith(server.Errors(), "TARNOREQ.CFG line"), warnings);
  // The start-up line names what the server serves.
  EXPECT_EQ(LinesWith(server.Errors(), "serving"),
            std::vector<std::string>{"tarnoreq: serving " + site.Path("REQ") + "; log " +
                                     site.Path(site.log) + "; drives C: " + site.dir.Path() +
                                     ", E: " + site.Path("CD") +
                                     "; commands by the built-in interpreter"});

  site.dir.Write("REQ/SERVER.SVY", "READ\r\n");
  ASSERT_TRUE(WaitFor([&] { return server.Output().find("READ:") != std::string::npos; }));
  site.Request("LAN00001.REQ", "E:\\FILES\\GAME.ZIP", "AFTER READ");
  ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "REQ @ ") == 1; })) << server.Errors();
  EXPECT_EQ(server.Stop(), 0);
  std::vector<std::string> twice = warnings;
  twice.insert(twice.end(), warnings.begin(), warnings.end());
  EXPECT_EQ(LinesWith(server.Errors(), "TARNOREQ.CFG line"), twice);
}

// Error lines carry <3>, warnings <4>, where the stream is the journal that
// JOURNAL_STREAM names; elsewhere (the other stream, or no variable) nothing changes.
TEST_F(Operations, JournalPrioritiesOnlyOnTheStreamTheVariableNames) {
  for (const char* named : {"err", "out", "none"}) {
    SCOPED_TRACE(named);
    Site site;
    site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nLOGS " +
                                       site.Path(site.log) + "\r\nSCAN\r\nTIM1 0\r\nCMD1 " +
                                       site.Path("NOPE") + "\r\n");
    const std::string tag = std::string("journal-") + named;
    std::vector<std::string> env;
    if (std::string(named) != "none")
      env.push_back(JournalStreamOf(site.dir / (tag + "." + named)));
    ServerProcess server(site.dir.Path(), tag, SiteEnvironment(site, env));
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    site.Request("LAN00001.REQ", "E:\\FILES\\MISSING.ZIP", "CALLER");
    ASSERT_TRUE(WaitFor([&] { return Count(site.Log(), "ERR - DOS Error") == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Count(server.Errors(), "event 1") >= 1; }));
    EXPECT_EQ(server.Stop(), 0);
    const std::string out = server.Output();
    const std::string err = server.Errors();
    const bool on_err = std::string(named) == "err";
    const bool on_out = std::string(named) == "out";
    const std::string e = on_err ? "<3>" : "";
    const std::string w = on_err ? "<4>" : "";
    EXPECT_EQ(LinesWith(err, "TARNOREQ.CFG line 4")[0],
              w + "tarnoreq: TARNOREQ.CFG line 4: SCAN: SCAN has no value; the line is ignored");
    EXPECT_TRUE(LinesWith(err, "event 1")[0].starts_with(e + "tarnoreq: event 1 (CMD1 "));
    EXPECT_TRUE(LinesWith(err, "serving")[0].starts_with("tarnoreq: serving ")) << "information";
    // The error line of the request and the line that explains it.
    const std::string o = on_out ? "<3>" : "";
    EXPECT_EQ(LinesWith(out, "ERR - DOS Error"),
              std::vector<std::string>{o + "ERR - DOS Error 2  Accessing Drive E:"});
    const std::vector<std::string> explained = LinesWith(out, "  request ");
    ASSERT_EQ(explained.size(), 1u) << out;
    EXPECT_TRUE(explained[0].starts_with(o + "  request ")) << explained[0];
    EXPECT_TRUE(LinesWith(out, "Press ESC")[0].starts_with("  * Press ESC")) << "information";
    if (!on_out) {
      EXPECT_EQ(out.find('<'), std::string::npos) << out;
    }
    if (!on_err) {
      EXPECT_EQ(err.find('<'), std::string::npos) << err;
    }
  }
}

// `tarnoreq --check` on a site: what it finds, its exit code, and that it creates,
// changes and locks nothing.
class CheckMode : public ServerProgramTest {
 protected:
  // Runs the check in the site with the environment given (drive E: and the lock
  // directory besides); its output through `out`.
  int Check(const Site& site, std::string& out, std::vector<std::string> env = {}) {
    const auto before = Everything(site);
    ServerProcess check(site.dir.Path(), "check", SiteEnvironment(site, std::move(env)),
                        {"--check"});
    const int code = check.Wait();
    out = check.Output();
    EXPECT_EQ(Everything(site), before) << "the check created or changed something";
    EXPECT_TRUE(fs::is_empty(site.LockDir())) << "the check made a lock file";
    fs::remove(site.Path("check.out"));
    fs::remove(site.Path("check.err"));
    return code;
  }
  // The site and its lock directory, the check's own outputs left out.
  static std::map<std::string, std::string> Everything(const Site& site) {
    auto files = SnapshotOnce(site);
    files.erase("check.out");
    files.erase("check.err");
    for (const auto& entry : fs::directory_iterator(site.Path("REQ")))
      files[entry.path().string()] = "in the request directory";
    if (fs::exists(site.Path(site.log))) files["log"] = site.Log();
    return files;
  }
};

// The line that says whose rights the check looks at: this test's user's.
std::string UserLine() {
  if (geteuid() == 0)
    return "user: root: the rights below are root's; check those of the service's user with "
           "runuser -u bbs -- tarnoreq --check\n";
  const passwd* entry = getpwuid(geteuid());
  return "user: " + std::string(entry != nullptr ? entry->pw_name : "?") +
         " (the rights below are this user's)\n";
}

std::string UserName() {
  if (geteuid() == 0) return "root";
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "?";
}

TEST_F(CheckMode, AGoodConfigurationIsCleanAndSaysEachPathAndRight) {
  Site site;
  site.dir.Write("TOOLS/STATS", "#!/bin/sh\n");
  chmod(site.Path("TOOLS/STATS").c_str(), 0755);
  site.dir.Write("TARNOREQ.CFG", "REQS " + site.Path("REQ") + "\r\nSCAN 1\r\nLOGS " +
                                     site.Path(site.log) + "\r\nLGOF " + site.Path("SERVER") +
                                     "\r\nTIM1 60\r\nCMD1 " + site.Path("TOOLS/STATS") +
                                     "\r\nCMNT COPY A B\r\n");
  std::string out;
  EXPECT_EQ(Check(site, out), 0) << out;
  const std::string upper_tools = [&] {
    std::string upper = site.Path("TOOLS");
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }();
  const std::string user = UserName();
  EXPECT_EQ(out, "TARNOREQ.CFG: " + site.Path("TARNOREQ.CFG") + "\n" + UserLine() +
                     "lock directory: " + site.LockDir() + ": keeps a second server out\n" +
                     "state directory: " + site.StateDir() + ": holds the notes of the copies\n" +
                     "request directory: " + site.Path("REQ") + ": answers; " + user +
                     " may read and delete requests there\n"
                     "server: none serves it\n"
                     "log: " +
                     site.Path(site.log) + ": its directory answers; " + user +
                     " may make the log there\n"
                     "command file: " +
                     site.Path("SERVER.SVY") + ": its directory answers; " + user +
                     " may claim and delete the command file there\n"
                     "drive E: " +
                     site.Path("CD") + ": answers; " + user +
                     " may read it\n"
                     "commands: the built-in interpreter\n"
                     "CMD1 every 60 minutes: " +
                     upper_tools + "/STATS: " + site.Path("TOOLS/STATS") +
                     ": found\n"
                     "CMNT: COPY A B: a built-in command\n"
                     "tarnoreq would serve requests\n");
}

// What a start would serve with, otherwise than its sysop most likely meant: exit
// code 1, and the warnings counted in the last line.
TEST_F(CheckMode, EachWarningMakesTheCheckEndWithOne) {
  struct Case {
    const char* what;
    std::string configuration;  // %H the site
    std::vector<std::string> env;
    const char* said;
    const char* last;
  };
  const std::vector<Case> cases = {
      {"a number that cannot be read",
       "REQS %H/REQ\r\nTIM1 sixty\r\nCMD1 COPY A B\r\n",
       {},
       "warning: TARNOREQ.CFG line 2: TIM1 sixty: the number SIXTY cannot be read",
       "with 1 warning: TARNOREQ.CFG line 2"},
      {"a time of day that is none",
       "REQS %H/REQ\r\nTIM3 25:99\r\nCMD3 COPY A B\r\n",
       {},
       "25:99 is not a time of day HH:MM (00:00 to 23:59); the event never runs",
       "with 1 warning: TARNOREQ.CFG line 2"},
      {"REQ for REQS: the configuration's own directory takes the requests",
       "REQ %H/REQ\r\n",
       {},
       "warning: TARNOREQ.CFG: no REQS line: the request directory is the current one",
       "with 2 warnings: TARNOREQ.CFG; TARNOREQ.CFG line 1"},
      {"an event whose program is not there",
       "REQS %H/REQ\r\nTIM1 60\r\nCMD1 %H/NOWHERE/STATS\r\n",
       {},
       "/NOWHERE/STATS: NOT FOUND: ",
       "with 1 warning: CMD1's program is not found"},
      {"an image that is not one",
       "REQS %H/REQ\r\n",
       {"TARNO_DRIVE_F=%H/NOT.ISO"},
       "drive F: image ",
       "with 1 warning: drive F: does not answer"},
      {"a drive whose directory is gone",
       "REQS %H/REQ\r\n",
       {"TARNO_DRIVE_G=%H/NOWHERE"},
       "drive G: ",
       "with 1 warning: drive G: does not answer"},
      {"a command file in a directory that is not there",
       "REQS %H/REQ\r\nLGOF %H/GONE/SERVER\r\n",
       {},
       "SERVER.SVY: its directory does not answer",
       "with 1 warning: the command file's directory does not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.dir.Write("NOT.ISO", "not an image\n");
    site.dir.Write("TARNOREQ.CFG", Expand(c.configuration, site));
    std::vector<std::string> env;
    for (const std::string& entry : c.env) env.push_back(Expand(entry, site));
    std::string out;
    EXPECT_EQ(Check(site, out, env), 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(std::string("tarnoreq would serve requests, ") + c.last + "\n"))
        << out;
  }
}

// Each kind of configuration a start could not serve with: exit code 2, the reason in
// the last line, nothing created.
TEST_F(CheckMode, EachKindOfBadConfigurationWouldNotServe) {
  struct Case {
    const char* what;
    std::string configuration;  // %H the site
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"no request directory", "REQS %H/GONE\r\nLOGS %H/ACT.LOG\r\n",
       "the request directory does not answer"},
      {"no log directory", "REQS %H/REQ\r\nLOGS %H/LOGS/ACT.LOG\r\n",
       "the log's directory does not answer"},
      {"the log on an unmapped drive", "REQS %H/REQ\r\nLOGS Q:\\ACT.LOG\r\n",
       "the log's drive is not mapped"},
      {"the log a directory", "REQS %H/REQ\r\nLOGS %H/NODE\r\n", "the log is not a file"},
      {"the request directory on an unmapped drive", "REQS Q:\\REQ\r\n",
       "the request directory does not answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.dir.Write("TARNOREQ.CFG", Expand(c.configuration, site));
    std::string out;
    EXPECT_EQ(Check(site, out), 2) << out;
    EXPECT_TRUE(out.ends_with(std::string("tarnoreq would not serve requests: ") + c.reason + "\n"))
        << out;
  }

  // No configuration: 2 as well.
  Site empty;
  std::string out;
  EXPECT_EQ(Check(empty, out), 2) << out;
  EXPECT_EQ(out, "TARNOREQ.CFG: " + empty.Path("TARNOREQ.CFG") +
                     ": not found\n"
                     "tarnoreq would not serve requests: no TARNOREQ.CFG to read\n");
}

// A change to a live server can be vetted: the server that serves the directory is a
// line, not a failure.
TEST_F(CheckMode, AServerThatServesTheDirectoryIsALineNotAFailure) {
  Site site;
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  ServerProcess check(site.dir.Path(), "check", SiteEnvironment(site), {"--check"});
  EXPECT_EQ(check.Wait(), 0) << check.Output();
  EXPECT_NE(check.Output().find("server: tarnoreq process " + std::to_string(server.Pid()) +
                                " serves it"),
            std::string::npos)
      << check.Output();
  EXPECT_NE(check.Output().find("; a second start would be refused\n"), std::string::npos)
      << check.Output();
  EXPECT_TRUE(check.Output().ends_with("tarnoreq would serve requests\n")) << check.Output();
  EXPECT_EQ(server.Stop(), 0) << "the check left the server's lock alone";
}

// The rights are those of the user who runs the check: another user of the host, as
// the service's user would, with runuser.
TEST_F(CheckMode, TheRightsCheckedAreThoseOfTheUserWhoRunsIt) {
  const TestUser user;
  if (!user.Made()) GTEST_SKIP() << "needs " << TestUser::Needs();
  if (system("command -v runuser >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs runuser";
  Site site;
  site.LogInDirectory("LOGS");  // root's, 0755: no one else makes a file there
  site.Configure();
  // The other user reaches the site, the drive and the lock and state directories.
  chmod(site.dir.Path().c_str(), 0755);
  const auto check_as_user = [&] {
    std::string command = "cd " + Quote(site.dir.Path()) + " && runuser -u " + user.Name() +
                          " -- env -i PATH=/usr/bin:/bin";
    for (const std::string& variable : SiteEnvironment(site)) command += " " + Quote(variable);
    return Shell(command + " " + Quote(kServerProgram) + " --check; echo rc=$?");
  };
  std::string out = check_as_user();
  EXPECT_NE(out.find("user: " + user.Name() + " (the rights below are this user's)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("request directory: " + site.Path("REQ") + ": answers, but " + user.Name() +
                     " may not read, make and delete files there"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("its directory answers, but " + user.Name() +
                     " may not make the log there (a start would end with error 5)"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("tarnoreq would not serve requests: " + user.Name() +
                            " cannot serve the request directory; " + user.Name() +
                            " cannot make the log\nrc=2\n"))
      << out;

  // Given to the user, both are fine.
  ASSERT_EQ(chown(site.Path("REQ").c_str(), user.Uid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chown(site.Path("LOGS").c_str(), user.Uid(), static_cast<gid_t>(-1)), 0);
  out = check_as_user();
  EXPECT_NE(out.find(user.Name() + " may make the log there"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("tarnoreq would serve requests\nrc=0\n")) << out;

  // Run as root, the check says whose rights it looked at and how to look at the
  // service user's.
  std::string root_out;
  EXPECT_EQ(Check(site, root_out), 0) << root_out;
  EXPECT_NE(root_out.find("user: root: the rights below are root's; check those of the "
                          "service's user with runuser -u bbs -- tarnoreq --check"),
            std::string::npos)
      << root_out;
}

}  // namespace
}  // namespace tarno::test
