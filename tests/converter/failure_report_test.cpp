// SPDX-License-Identifier: MIT
// The converter never fails silently: a run that cannot start leaves every file as it
// was, every halt names its file on standard error, an unfinished listing never
// replaces the previous one, and headless runs spend no time on a screen nobody sees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "converter/directory_run.h"
#include "support/converter_fixture.h"
#include "support/converter_run.h"
#include "support/shell.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::kConverterProgram;
using test::LeftTemporaries;
using test::RunHeadless;

const std::string kFailureTemplate = ";header\r\n";

class FailureReport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(kConverterProgram));
    dir.Write("cd/LISTS/Games.lst", "CHESS.ZIP 48,221 03-14-95 Chess\r\n");
    dir.Write("TARNOHDR.DAT", kFailureTemplate);
    dir.Write("OUT1.LST", "LAST NIGHT\r\n");
    dir.Write("TARNODIR.FAR", "OUT1.LST Old\r\n");
  }
  test::ScratchDirectory dir;
};

TEST_F(FailureReport, BatchThatCannotStartLeavesEveryFileAsItWas) {
  const std::string d = dir.Path();
  const struct {
    const char* remove;  // the input that is missing
    const char* configuration;
    const char* err;
  } cases[] = {
      {"TARNODIR.CFG", "", "cannot open TARNODIR.CFG (/TARNODIR.CFG): file not found"},
      {"TARNOHDR.DAT", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n",
       "cannot open TARNOHDR.DAT (/TARNOHDR.DAT): file not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remove);
    dir.Write("TARNOHDR.DAT", kFailureTemplate);
    dir.Write("TARNODIR.CFG", c.configuration);
    ASSERT_EQ(unlink((dir / c.remove).c_str()), 0);
    const HeadlessOutcome run = RunHeadless(dir, "/B");
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out.starts_with("File(s) NOT Found!  Halting Program...\n")) << run.out;
    std::string want = c.err;
    want.insert(want.find("(/") + 1, d);
    EXPECT_EQ(run.err, "tarnodir: " + want + "\n");
    EXPECT_EQ(dir.Read("OUT1.LST"), "LAST NIGHT\r\n");
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OUT1.LST Old\r\n");
    EXPECT_TRUE(LeftTemporaries(dir).empty());
  }
}

// One line on standard error per halt: the operation, the DOS path as given, and the
// host path as it is on disc (not upper-cased), or the variable an unmapped drive needs.
// What a batch that halts says after its halt's own line.
const std::string kNothingReplaced =
    "tarnodir: no listing was replaced: every old listing and TARNODIR.FAR are as they were\n";

TEST_F(FailureReport, EveryHaltNamesItsFile) {
  const std::string d = dir.Path();
  dir.MakeDirectory("cd/Dir");
  const struct {
    const char* listing;
    int code;
    std::string err;
  } cases[] = {
      {"D:\\LISTS\\MISSING.LST", 2,
       "cannot open D:\\LISTS\\MISSING.LST (" + d + "/cd/LISTS/MISSING.LST): file not found"},
      {"D:\\NOWHERE\\X.LST", 3,
       "cannot open D:\\NOWHERE\\X.LST (" + d + "/cd/NOWHERE/X.LST): path not found"},
      {"Q:\\LISTS\\GAMES.LST", 3,
       "cannot open Q:\\LISTS\\GAMES.LST: drive Q: is not mapped (set TARNO_DRIVE_Q)"},
      {"D:\\DIR", 5, "cannot open D:\\DIR (" + d + "/cd/Dir): access denied: it is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listing);
    dir.Write("TARNODIR.CFG", std::string("MASK OUT?.LST\r\nEND\r\n") + c.listing + "\r\n");
    const HeadlessOutcome run = RunHeadless(dir, "/B");
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, "tarnodir: " + c.err + "\n" + kNothingReplaced);
    EXPECT_EQ(dir.Read("OUT1.LST"), "LAST NIGHT\r\n");
  }
  // A run-time error names the host path of the listing as it is on disc.
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n");
  dir.Write("cd/LISTS/Games.lst", test::NumberedEntries(20000));
  const HeadlessOutcome full = RunHeadless(dir, "/B /Q", "", "trap '' XFSZ; ulimit -f 200; ");
  EXPECT_EQ(full.code, 101);
  EXPECT_EQ(full.err, kNothingReplaced +
                          "tarnodir: run-time error 101 (disk write error) writing OUT1.LST (" + d +
                          "/OUT1.LST)\n");
  EXPECT_EQ(dir.Read("OUT1.LST"), "LAST NIGHT\r\n") << "a full disc keeps last night's listing";
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OUT1.LST Old\r\n");
  EXPECT_TRUE(LeftTemporaries(dir).empty());
}

// A source, template or configuration that is a device or a FIFO would be read without
// end (or hang the open): refused as a directory is.
TEST_F(FailureReport, DevicesAndFifosAreRefusedAsInputs) {
  if (access("/dev/zero", R_OK) != 0) GTEST_SKIP() << "needs /dev/zero";
  const std::string d = dir.Path();
  test::DriveMapping devices('Z', "/dev");
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nZ:\\ZERO\r\n");
  HeadlessOutcome run = RunHeadless(dir, "/B");
  EXPECT_EQ(run.code, 5);
  EXPECT_TRUE(run.out.starts_with("File Access Denied!  Halting Program...\n")) << run.out;
  EXPECT_EQ(
      run.err,
      "tarnodir: cannot open Z:\\ZERO (/dev/zero): access denied: it is a character device\n" +
          kNothingReplaced);

  ASSERT_EQ(unlink((dir / "TARNOHDR.DAT").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "TARNOHDR.DAT").c_str()), 0);
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n");
  run = RunHeadless(dir, "/B");
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(run.err, "tarnodir: cannot open TARNOHDR.DAT (" + d +
                         "/TARNOHDR.DAT): access denied: it is a character device\n");
  // The interactive run reads the template for its header the same way.
  run = RunHeadless(dir, "", "d:\\lists\\games.lst\nnew.lst\nd:\\files\n0\n");
  EXPECT_EQ(run.code, 5);
  EXPECT_FALSE(dir.Exists("NEW.LST"));

  ASSERT_EQ(unlink((dir / "TARNOHDR.DAT").c_str()), 0);
  dir.Write("TARNOHDR.DAT", kFailureTemplate);
  ASSERT_EQ(unlink((dir / "TARNODIR.CFG").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "TARNODIR.CFG").c_str(), 0600), 0);
  run = RunHeadless(dir, "/B");
  EXPECT_EQ(run.code, 5);
  EXPECT_EQ(run.err, "tarnodir: cannot open TARNODIR.CFG (" + d +
                         "/TARNODIR.CFG): access denied: it is a FIFO\n");
  EXPECT_EQ(dir.Read("OUT1.LST"), "LAST NIGHT\r\n");
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OUT1.LST Old\r\n");
}

TEST_F(FailureReport, ParametersThatAreNoSwitchAreNamed) {
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n");
  const HeadlessOutcome run = RunHeadless(dir, "/B /BQ /B/Q --batch /T /Q");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(
      run.err,
      "tarnodir: parameter /BQ is not a switch and is ignored (tarnodir /? lists the switches)\n"
      "tarnodir: parameter /B/Q is not a switch and is ignored (tarnodir /? lists the switches)\n"
      "tarnodir: parameter --batch is not a switch and is ignored (tarnodir /? lists the "
      "switches)\n"
      "tarnodir: parameter /Q ignored: only the first five parameters count\n");
  EXPECT_NE(dir.Read("OUT1.LST").find("D:\\LISTS\\CHESS.ZIP"), std::string::npos);
}

// A headless run without /Q does not pace the entries: 20,000 entries take far less
// than the 200 s the pauses would cost (a bound on a run, not a measurement).
TEST_F(FailureReport, HeadlessBatchWritesTheSameListingWithoutPacing) {
  dir.Write("cd/LISTS/Games.lst", test::NumberedEntries(20000));
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n");
  ASSERT_EQ(RunHeadless(dir, "/B /Q").code, 0);
  const std::string quick = dir.Read("OUT1.LST");
  const std::string quick_screen = dir.Read("out.txt");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunHeadless(dir, "/B").code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(dir.Read("OUT1.LST"), quick);
  // The same final screen; /Q keeps the report to the total where nothing needs a look.
  const std::string screen = dir.Read("out.txt");
  const std::size_t at = screen.find("   TARNODIR");
  const std::size_t quick_at = quick_screen.find("   TARNODIR");
  ASSERT_NE(at, std::string::npos);
  ASSERT_NE(quick_at, std::string::npos);
  EXPECT_EQ(std::string_view(screen).substr(at), std::string_view(quick_screen).substr(quick_at));
  EXPECT_TRUE(screen.starts_with("OUT1.LST: 20000 entries")) << screen;
  EXPECT_TRUE(quick_screen.starts_with("Total: 1 listing, 20000 entries")) << quick_screen;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OUT1.LST\r\n");
}

// The new listing takes the place of the old file: a link keeps pointing at it and the
// file keeps its permission bits; no temporary is left.
TEST_F(FailureReport, CompleteListingReplacesTheFileBehindItsName) {
  dir.MakeDirectory("areas");
  dir.Write("areas/games.lst", "LAST NIGHT\r\n");
  ASSERT_EQ(chmod((dir / "areas/games.lst").c_str(), 0640), 0);
  ASSERT_EQ(unlink((dir / "OUT1.LST").c_str()), 0);
  ASSERT_EQ(symlink("areas/games.lst", (dir / "OUT1.LST").c_str()), 0);
  dir.Write("TARNODIR.CFG", "MASK OUT?.LST\r\nEND\r\nD:\\LISTS\\GAMES.LST\r\n");
  const HeadlessOutcome run = RunHeadless(dir, "/B");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  struct stat link;
  ASSERT_EQ(lstat((dir / "OUT1.LST").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_NE(dir.Read("areas/games.lst").find("D:\\LISTS\\CHESS.ZIP"), std::string::npos);
  struct stat file;
  ASSERT_EQ(stat((dir / "areas/games.lst").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0640u);
  EXPECT_TRUE(LeftTemporaries(dir).empty());
  EXPECT_EQ(test::Shell("ls -A " + test::Quote(dir / "areas")), "games.lst\n");
}

}  // namespace
}  // namespace tarno
