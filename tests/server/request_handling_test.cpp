// SPDX-License-Identifier: MIT
#include "server/request_handling.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/dos/text_file.h"
#include "common/shell/command_interpreter.h"
#include "common/testing/fake_multitasker.h"
#include "common/testing/recording_command_runner.h"
#include "server/activity_log.h"
#include "support/server_fixture.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::FilesUnder;
using test::ReadFile;
using test::ServerRig;
using test::Trimmed;
using test::WriteFile;

// Every call is recorded and carried out by the built-in interpreter; hooks look at
// the files just before and just after each built-in command and copy.
class HookedRunner : public RecordingCommandRunner {
 public:
  HookedRunner() : RecordingCommandRunner(true) {}
  // Each override describes the call as an AskedCommand for the hooks and leaves the recording and
  // the work to the base class, so Asked() gives the same list as with a plain
  // RecordingCommandRunner.
  void RunBuiltIn(std::string_view tail) override {
    Around(AskedCommand::BuiltIn(tail), [&] { RecordingCommandRunner::RunBuiltIn(tail); });
  }
  void RunBuiltInInDirectory(int directory_fd, std::string_view tail) override {
    Around(AskedCommand::BuiltInInDirectory(tail),
           [&] { RecordingCommandRunner::RunBuiltInInDirectory(directory_fd, tail); });
  }
  int RunBuiltInCopy(const std::string& source, const std::string& destination, int destination_fd,
                     const std::function<bool()>& cancelled, bool source_within_drive) override {
    // Around takes a function without a result, so the copy's error code is brought out through
    // this variable.
    int error = 0;
    // The descriptor is reduced to whether there is one, since its number differs from run to run
    // and could not be compared.
    Around(AskedCommand::Copy(source, destination, destination_fd >= 0, source_within_drive), [&] {
      error = RecordingCommandRunner::RunBuiltInCopy(source, destination, destination_fd, cancelled,
                                                     source_within_drive);
    });
    return error;
  }
  // Both are empty until a test sets them, and an empty one is skipped. They mostly capture locals
  // of the test by reference, so they may run only while those locals live.
  std::function<void(const AskedCommand&)> before, after;

 private:
  void Around(const AskedCommand& asked, const std::function<void()>& run) {
    if (before) before(asked);
    run();
    if (after) after(asked);
  }
};

// Drive E: is the CD-ROM with one archive, drive C: holds the request directory and
// the node.
class RequestTest : public test::DrivesFixture {
 protected:
  // The body runs after archive_ is initialised, so the source is on drive E: before a test
  // begins.
  RequestTest() { WriteFile(Cd("FILES/ARCHIVE.ZIP"), archive_); }

  std::string LogText() const { return ReadFile(LogFile()); }

  // A server with its request directory set, logging when asked.
  std::unique_ptr<ServerRig> MakeRig(CommandRunner& runner, bool logging,
                                     Multitasker* multitasker = nullptr) {
    auto rig = std::make_unique<ServerRig>(runner, multitasker);
    rig->server.config.RequestDir = "C:\\REQUESTS\\";
    // The clock is set before the log is opened, because the start line carries this date and
    // time; kStartLine has to be changed along with it.
    rig->SetClock(1996, 6, 14, 10, 0, 0);
    if (logging) {
      // Opening writes the start line. The log is closed again at once, so ScanRequests begins
      // with a closed log, and the tests read the file from outside.
      OpenLogFile(rig->server, "C:\\LOGS\\ACTIVITY.LOG");
      CloseLog(rig->server);
    }
    return rig;
  }

  static constexpr const char* kStartLine =
      "          ** TARNOREQ File Scan Start: 06/14/1996 @ 10:00:00 **\r\n";
  // 70003 bytes do not fit in 16 bits, so a size or count cut to a word would show. The different
  // tail shows that the copy reached its last bytes.
  const std::string archive_ = std::string(70000, 'a') + "end";
};

TEST_F(RequestTest, ExampleRequestIsCopiedUnderItsTemporaryNameAndRenamed) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  // The first line holds the command, source and destination. The third line's text is what the
  // log shows beside the request's name; the second line does not appear there.
  WriteFile(Request("LAN00003.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\nNODE 1\r\nJOHN DOE\r\n");
  ScanRequests(rig->server);

  // Only the built-in COPY, of the source into the temporary, into the file it made.
  EXPECT_EQ(runner.Asked(), std::vector<AskedCommand>{AskedCommand::Copy(
                                "E:\\FILES\\ARCHIVE.ZIP", "C:\\NODE1\\ARCHIVE.TMP")});
  const RequestState& request = rig->server.request;
  EXPECT_EQ(request.CopyCommand, "COPY");
  EXPECT_EQ(request.SourcePath, "E:\\FILES\\ARCHIVE.ZIP");
  EXPECT_EQ(request.DestinationPath, "C:\\NODE1\\ARCHIVE.ZIP");
  EXPECT_EQ(request.DestinationDir, "C:\\NODE1\\");
  EXPECT_EQ(request.TempName, "ARCHIVE.TMP");
  EXPECT_EQ(request.DestinationName, "ARCHIVE.ZIP");
  EXPECT_EQ(request.SourceSizeText, "70003");

  // The only file left is the one with the final name, so the temporary was renamed and not copied
  // a second time.
  EXPECT_EQ(FilesUnder(dir_ / "c/NODE1"), std::vector<std::string>{"ARCHIVE.ZIP"});
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), archive_);
  EXPECT_FALSE(fs::exists(Request("LAN00003.REQ")));
  EXPECT_EQ(Trimmed(rig->Row(3)), "   * Waiting for ARCHIVE.ZIP File Transfer *");
  EXPECT_EQ(LogText(), std::string(kStartLine) +
                           "REQ @ 10:00:00:00 LAN00003.REQ  JOHN DOE             ARCHIVE.ZIP  "
                           "   70003\r\n");
  // The log is open only while a line is written, so others can read or move it between requests.
  EXPECT_FALSE(rig->server.log.file.IsOpen());
}

TEST_F(RequestTest, UnreachableSourceIsLoggedAfterOneWakeUpAndDropped) {
  struct Case {
    std::string line;
    std::string wakeTail;
    std::string logLine;
    std::string status;
  };
  const Case cases[] = {
      {"COPY E:\\FILES\\NONE.ZIP C:\\NODE1\\NONE.ZIP", "/C DIR E: > NUL",
       "ERR - DOS Error 2  Accessing Drive E:", "   * Accessing E: Drive *"},
      {"COPY E:\\NOSUCH\\NONE.ZIP C:\\NODE1\\NONE.ZIP", "/C DIR E: > NUL",
       "ERR - DOS Error 3  Accessing Drive E:", "   * Accessing E: Drive *"},
      {"COPY Q:\\FILES\\NONE.ZIP C:\\NODE1\\NONE.ZIP", "/C DIR Q: > NUL",
       "ERR - DOS Error 3  Accessing Drive Q:", "   * Accessing Q: Drive *"},
      // Two words: no source at all, and an empty drive text.
      {"COPY C:\\NODE1\\NONE.ZIP", "/C DIR  > NUL", "ERR - DOS Error 2  Accessing Drive ",
       "   * Accessing  Drive *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RecordingCommandRunner runner(true);
    auto rig = MakeRig(runner, true);
    WriteFile(Request("LAN00001.REQ"), c.line + "\r\n\r\n\r\n");
    ScanRequests(rig->server);
    EXPECT_EQ(runner.Asked(), std::vector<AskedCommand>{AskedCommand::BuiltIn(c.wakeTail)});
    EXPECT_EQ(LogText(), kStartLine + c.logLine + "\r\n");
    EXPECT_EQ(Trimmed(rig->Row(3)), c.status);
    EXPECT_FALSE(fs::exists(Request("LAN00001.REQ")));
    EXPECT_TRUE(FilesUnder(dir_ / "c/NODE1").empty());
    std::filesystem::remove(dir_ / "c/LOGS/ACTIVITY.LOG");
  }
}

// A node's many requests for files that are not there, on a drive whose root holds
// many entries, each listed the whole drive: a listing a request. A drive is listed
// once a pass, whatever the spelling of its drive text; every request still gets its
// status line and its error line, and the next pass lists it again.
TEST_F(RequestTest, ADriveIsWokenOnceAPassHoweverManyRequestsNameIt) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  const auto write_requests = [&] {
    WriteFile(Request("LAN00001.REQ"), "COPY E:\\NONE1.ZIP C:\\NODE1\\NONE.ZIP\r\n\r\n\r\n");
    WriteFile(Request("LAN00002.REQ"), "COPY e:\\NONE2.ZIP C:\\NODE1\\NONE.ZIP\r\n\r\n\r\n");
    WriteFile(Request("LAN00003.REQ"), "COPY Q:\\NONE3.ZIP C:\\NODE1\\NONE.ZIP\r\n\r\n\r\n");
    WriteFile(Request("LAN00004.REQ"), "COPY E:\\NONE4.ZIP C:\\NODE1\\NONE.ZIP\r\n\r\n\r\n");
  };
  const std::vector<AskedCommand> once_each = {AskedCommand::BuiltIn("/C DIR E: > NUL"),
                                               AskedCommand::BuiltIn("/C DIR Q: > NUL")};
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    write_requests();
    ScanRequests(rig->server);
    EXPECT_EQ(runner.Asked(), once_each);
    runner.Clear();
  }
  const std::string log = LogText();
  int errors = 0;
  for (std::size_t at = log.find("ERR - DOS Error "); at != std::string::npos;
       at = log.find("ERR - DOS Error ", at + 1))
    ++errors;
  EXPECT_EQ(errors, 8) << log;
}

TEST_F(RequestTest, DriveThatAnswersToTheWakeUpIsServed) {
  HookedRunner runner;
  // The sleeping drive shows its files only once the directory listing has run.
  std::filesystem::rename(Cd("FILES"), Cd("ASLEEP"));
  runner.before = [&](const AskedCommand& asked) {
    if (asked.tail.starts_with("/C DIR")) std::filesystem::rename(Cd("ASLEEP"), Cd("FILES"));
  };
  auto rig = MakeRig(runner, false);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(runner.Asked(),
            (std::vector<AskedCommand>{
                AskedCommand::BuiltIn("/C DIR E: > NUL"),
                AskedCommand::Copy("E:\\FILES\\ARCHIVE.ZIP", "C:\\NODE1\\ARCHIVE.TMP")}));
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), archive_);
}

TEST_F(RequestTest, ExistingDestinationIsKeptAndTheNewCopyRemoved) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  WriteFile(Node("ARCHIVE.ZIP"), "the node's own file");
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(FilesUnder(dir_ / "c/NODE1"), std::vector<std::string>{"ARCHIVE.ZIP"});
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), "the node's own file");
  EXPECT_FALSE(fs::exists(Request("LAN00001.REQ")));
  EXPECT_EQ(LogText(), std::string(kStartLine) +
                           "REQ @ 10:00:00:01 LAN00001.REQ                       ARCHIVE.ZIP  "
                           "   70003\r\n");
  // One 10 ms pause before the delete that worked (the REQ line's stamp shows it).
  EXPECT_EQ(rig->clock.PausedMilliseconds(), 10);
}

TEST_F(RequestTest, NodeNeverSeesAPartialFileUnderTheDestinationName) {
  HookedRunner runner;
  int copies = 0;
  auto check = [&](const AskedCommand& asked, bool copied) {
    if (asked.way != AskedCommand::Way::kBuiltInCopy) return;
    if (copied) ++copies;
    EXPECT_FALSE(fs::exists(Node("ARCHIVE.ZIP"))) << (copied ? "after" : "before") << " the copy";
    // The temporary is made empty, as our own file, before the copy fills it.
    ASSERT_TRUE(fs::exists(Node("ARCHIVE.TMP")));
    EXPECT_EQ(fs::file_size(Node("ARCHIVE.TMP")) > 0, copied);
  };
  runner.before = [&](const AskedCommand& asked) { check(asked, false); };
  runner.after = [&](const AskedCommand& asked) { check(asked, true); };
  auto rig = MakeRig(runner, false);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(FilesUnder(dir_ / "c/NODE1"), std::vector<std::string>{"ARCHIVE.ZIP"});
}

TEST_F(RequestTest, LockedRequestIsRetriedTenTimesLoggedOnceAndServedLater) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  // The node still has the file open for writing.
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(Request("LAN00001.REQ")), 0);
  std::vector<std::string> rows;
  rig->clock.onPause = [&](std::int64_t) { rows.push_back(Trimmed(rig->Row(3))); };

  ScanRequests(rig->server);
  EXPECT_EQ(rig->server.request.OpenAttempts, 10);
  EXPECT_EQ(rig->clock.PausedMilliseconds(), 10000);
  EXPECT_EQ(rows, std::vector<std::string>(10, "   * Processing LAN00001.REQ Request Now! *"));
  EXPECT_TRUE(fs::exists(Request("LAN00001.REQ")));
  EXPECT_TRUE(runner.Asked().empty());
  EXPECT_EQ(LogText(), std::string(kStartLine) + "REQ Error -> 10:00:10:00 LAN00001.REQ\r\n");

  holder.reset();
  rig->SetTime(10, 1, 0);
  ScanRequests(rig->server);
  EXPECT_EQ(rig->clock.PausedMilliseconds(), 10000);
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), archive_);
  EXPECT_FALSE(fs::exists(Request("LAN00001.REQ")));
  EXPECT_EQ(LogText(), std::string(kStartLine) +
                           "REQ Error -> 10:00:10:00 LAN00001.REQ\r\n"
                           "REQ @ 10:01:00:00 LAN00001.REQ                       ARCHIVE.ZIP  "
                           "   70003\r\n");
}

TEST_F(RequestTest, RequestOpenedAtTheTenthAttemptIsLoggedAndServed) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  auto holder = std::make_unique<TextFile>();
  ASSERT_EQ(holder->OpenAppend(Request("LAN00001.REQ")), 0);
  rig->clock.onPause = [&](std::int64_t paused) {
    if (paused == 10000) holder.reset();
  };
  ScanRequests(rig->server);
  EXPECT_EQ(rig->server.request.OpenAttempts, 10);
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), archive_);
  EXPECT_EQ(LogText(), std::string(kStartLine) +
                           "REQ Error -> 10:00:10:00 LAN00001.REQ\r\n"
                           "REQ @ 10:00:10:00 LAN00001.REQ                       ARCHIVE.ZIP  "
                           "   70003\r\n");
}

// A request of fewer than three lines, or whose last line has no line end, may still
// be being written: it is read once it has stayed as it is for two seconds.
TEST_F(RequestTest, EveryRequestOfAPassStartsWithEmptyFields) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, true);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\A.ZIP\r\nX\r\nFIRST NODE\r\nMORE\r\n");
  WriteFile(Request("LAN00002.REQ"), "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\B.ZIP\r\nX\r\n");
  WriteFile(Request("LAN00003.REQ"), "");  // no first line: nothing to deliver
  WriteFile(Request("LAN00004.REQ"), "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\D.ZIP");
  WriteFile(Request("LAN0005.REQ"), "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\E.ZIP\r\n\r\n\r\n");
  WriteFile(Request("LAN00006.TMP"), "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\F.ZIP\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(runner.Asked().size(), 2u);  // LAN0005.REQ matches too ("?" matches nothing at the end)
  EXPECT_TRUE(fs::exists(Request("LAN00002.REQ")));
  // Left as they are for two seconds: read in the next pass.
  rig->clock.Advance(1999);
  ScanRequests(rig->server);
  EXPECT_EQ(runner.Asked().size(), 2u);
  rig->clock.Advance(1);
  ScanRequests(rig->server);

  EXPECT_EQ(runner.Asked().size(), 4u);
  EXPECT_EQ(LogText(), std::string(kStartLine) +
                           "REQ @ 10:00:00:00 LAN00001.REQ  FIRST NODE           A.ZIP        "
                           "   70003\r\n"
                           "REQ @ 10:00:00:00 LAN0005.REQ                       E.ZIP        "
                           "   70003\r\n"
                           "REQ @ 10:00:02:00 LAN00002.REQ                       B.ZIP        "
                           "   70003\r\n"
                           "REQ Error -> 10:00:02:00 LAN00003.REQ\r\n"
                           "REQ @ 10:00:02:00 LAN00004.REQ                       D.ZIP        "
                           "   70003\r\n");
  EXPECT_EQ(FilesUnder(dir_ / "c/NODE1"),
            (std::vector<std::string>{"A.ZIP", "B.ZIP", "D.ZIP", "E.ZIP"}));
  EXPECT_EQ(FilesUnder(dir_ / "c/REQUESTS"), std::vector<std::string>{"LAN00006.TMP"});
  // Newest on top of the activity window.
  EXPECT_TRUE(std::string_view(rig->server.ActivityLines[0]).find("LAN00004.REQ") !=
              std::string_view::npos);
  EXPECT_TRUE(std::string_view(rig->server.ActivityLines[3]).find("LAN00001.REQ") !=
              std::string_view::npos);
}

TEST_F(RequestTest, WithoutLoggingNothingIsWrittenAndTheWindowStaysEmpty) {
  RecordingCommandRunner runner(true);
  auto rig = MakeRig(runner, false);
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  WriteFile(Request("LAN00002.REQ"), "COPY E:\\FILES\\NONE.ZIP C:\\NODE1\\NONE.ZIP\r\n\r\n\r\n");
  WriteFile(Request("LAN00003.REQ"), "");
  ScanRequests(rig->server);
  rig->clock.Advance(2000);  // the empty one is read once it has stayed so
  ScanRequests(rig->server);
  EXPECT_EQ(ReadFile(Node("ARCHIVE.ZIP")), archive_);
  EXPECT_TRUE(FilesUnder(dir_ / "c/LOGS").empty());
  EXPECT_TRUE(FilesUnder(dir_ / "c/REQUESTS").empty());
  EXPECT_TRUE(rig->server.ActivityLines[0].Empty());
}

TEST_F(RequestTest, ShellCharactersInARequestCreateNoOtherFile) {
  SystemCommandRunner runner;
  auto rig = MakeRig(runner, false);
  const std::vector<std::string> lines = {
      "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\A;touch${IFS}PWNED1.ZIP",
      "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\B|tee${IFS}PWNED2.ZIP",
      "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\$(touch${IFS}PWNED3).ZIP",
      "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\`touch${IFS}PWNED4`.ZIP",
      // A blank is part of the destination: the copy gets it as one operand.
      "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\E;touch PWNED5.ZIP",
      "COPY E:\\FILES\\ARCHIVE.ZIP;touch${IFS}PWNED6 C:\\NODE1\\F.ZIP",
      "COPY;touch${IFS}PWNED7 E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\G.ZIP",
      "$(touch${IFS}PWNED8) E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\H.ZIP",
  };
  for (std::size_t i = 0; i < lines.size(); ++i)
    WriteFile(Request("LAN0000" + std::to_string(i) + ".REQ"), lines[i] + "\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(FilesUnder(dir_.Path()),
            (std::vector<std::string>{"c/NODE1/$(touch${IFS}PWNED3).ZIP",
                                      "c/NODE1/A;touch${IFS}PWNED1.ZIP",
                                      "c/NODE1/B|tee${IFS}PWNED2.ZIP", "c/NODE1/E;touch PWNED5.ZIP",
                                      "c/NODE1/`touch${IFS}PWNED4`.ZIP", "e/FILES/ARCHIVE.ZIP"}));
}

TEST_F(RequestTest, CommentCommandRunsOnTheTemporaryCopyAndTheScreenComesBack) {
  HookedRunner runner;
  bool sawTemporary = false;
  // The copy is made in a subdirectory of the server's own, where no node can put
  // anything under its name, and named in the node's directory once it is commented.
  runner.before = [&](const AskedCommand& asked) {
    if (!asked.tail.starts_with("/C DIR ./")) return;
    for (const auto& entry : fs::directory_iterator(dir_ / "c/NODE1")) {
      const std::string name = entry.path().filename();
      if (name.starts_with(".tarno-") && fs::is_directory(entry) &&
          (fs::status(entry).permissions() & fs::perms::all) == fs::perms::owner_all)
        sawTemporary = fs::exists(entry.path() / "ARCHIVE.TMP");
    }
    sawTemporary =
        sawTemporary && !fs::exists(Node("ARCHIVE.TMP")) && !fs::exists(Node("ARCHIVE.ZIP"));
  };
  auto rig = MakeRig(runner, true);
  rig->server.config.CommentOn = true;
  rig->server.config.CommentCommand = "DIR";
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  // Temporaries that the comment command would not get whole, as one argument that is
  // no option: a redirection, a pipe, a blank, a leading "-".
  const char* refused[] = {"R>PWNED.ZIP",   "R<IN.ZIP", "P|TEE.ZIP",
                           "TWO WORDS.ZIP", "-RF.ZIP",  "--HELP"};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    WriteFile(Request("LAN0001" + std::to_string(i) + ".REQ"),
              std::string("COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\") + refused[i] + "\r\n\r\n\r\n");
  }
  ScanRequests(rig->server);

  // The comment command runs from the temporary's directory, on "./" and its name.
  EXPECT_EQ(runner.Asked(),
            (std::vector<AskedCommand>{
                AskedCommand::Copy("E:\\FILES\\ARCHIVE.ZIP", "C:\\NODE1\\ARCHIVE.TMP"),
                AskedCommand::BuiltInInDirectory("/C DIR ./ARCHIVE.TMP")}));
  EXPECT_TRUE(sawTemporary);
  EXPECT_FALSE(fs::exists(dir_ / "PWNED.TMP"));
  EXPECT_EQ(FilesUnder(dir_ / "c/NODE1"), (std::vector<std::string>{"ARCHIVE.ZIP"}));
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir_ / "c/NODE1"))
    entries.push_back(entry.path().filename());
  EXPECT_EQ(entries, (std::vector<std::string>{"ARCHIVE.ZIP"})) << "the subdirectory went";
  const std::string log = LogText();
  std::size_t errors = 0;
  for (std::size_t at = log.find("REQ Error -> "); at != std::string::npos;
       at = log.find("REQ Error -> ", at + 1))
    ++errors;
  EXPECT_EQ(errors, std::size(refused)) << log;
  // Redrawn after the comment command, with the activity lines back.
  EXPECT_TRUE(rig->Row(1).starts_with("   TARNOREQ "));
  EXPECT_TRUE(rig->Row(7).find("LAN00001.REQ") != std::string::npos);
}

// A comment command that leaves no file under the temporary's name (it removed it, or
// made a directory there): nothing is delivered, the log says why, and the server's
// subdirectory goes.
TEST_F(RequestTest, ACommentCommandThatLeavesNoFileDeliversNothing) {
  for (const bool as_directory : {false, true}) {
    SCOPED_TRACE(as_directory ? "a directory in its place" : "removed");
    HookedRunner runner;
    runner.after = [&](const AskedCommand& asked) {
      if (!asked.tail.starts_with("/C DIR ./")) return;
      for (const auto& entry : fs::directory_iterator(dir_ / "c/NODE1")) {
        if (!entry.path().filename().string().starts_with(".tarno-")) continue;
        fs::remove(entry.path() / "ARCHIVE.TMP");
        if (as_directory) fs::create_directory(entry.path() / "ARCHIVE.TMP");
      }
    };
    auto rig = MakeRig(runner, true);
    rig->server.config.CommentOn = true;
    rig->server.config.CommentCommand = "DIR";
    WriteFile(Request("LAN00001.REQ"),
              "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\nNODE 1\r\nCALLER\r\n");
    ScanRequests(rig->server);
    EXPECT_TRUE(fs::is_empty(dir_ / "c/NODE1"));
    EXPECT_EQ(LogText(), std::string(kStartLine) + "REQ Error -> 10:00:00:00 LAN00001.REQ\r\n");
    EXPECT_FALSE(fs::exists(Request("LAN00001.REQ")));
    fs::remove(dir_ / "c/LOGS/ACTIVITY.LOG");
  }
}

TEST_F(RequestTest, DeliveryRunsInsideOneCriticalRegionUnderDesqview) {
  FakeMultitasker desqview(true, 0x023C);
  HookedRunner runner;
  std::vector<std::string> callsAtCopy;
  runner.before = [&](const AskedCommand&) { callsAtCopy = desqview.Calls(); };
  auto rig = MakeRig(runner, false, &desqview);
  rig->server.desqview.DesqviewPresent = true;
  WriteFile(Request("LAN00001.REQ"),
            "COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP\r\n\r\n\r\n");
  ScanRequests(rig->server);
  EXPECT_EQ(callsAtCopy, std::vector<std::string>{"begin"});
  EXPECT_EQ(desqview.Calls(), (std::vector<std::string>{"begin", "end"}));
  EXPECT_FALSE(desqview.Nested());
}

}  // namespace
}  // namespace tarno
