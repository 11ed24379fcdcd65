// SPDX-License-Identifier: MIT
// A batch replaces all of its outputs or none, through the real program: a halt, a full
// disc, a failed sync or a stop before the end leaves every old listing and the area
// list as they were; a failure while they are put in place says what was replaced;
// area numbers never come round again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/io_faults.h"
#include "support/shell.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::LeftTemporaries;
using test::RunHeadless;
using test::WithIoFaults;

const std::string kNothingReplaced =
    "tarnodir: no listing was replaced: every old listing and TARNODIR.FAR are as they were";

class BatchOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
    dir.Write("TARNOHDR.DAT", ";header\r\n");
    dir.Write("cd/ONE.LST", "ONE.ZIP 1 01-15-95 One\r\n");
    dir.Write("cd/TWO.LST", "TWO.ZIP 2 01-15-95 Two\r\n");
    dir.Write("cd/BIG.LST", test::NumberedEntries(20000));
    Old();
  }
  // Last night's outputs.
  void Old() const {
    for (const char* name : {"DIR1.LST", "DIR2.LST", "DIR3.LST"}) dir.Write(name, "OLD\r\n");
    dir.Write("TARNODIR.FAR", "OLD AREAS\r\n");
  }
  void ExpectOld(const std::string& why) const {
    for (const char* name : {"DIR1.LST", "DIR2.LST", "DIR3.LST"})
      EXPECT_EQ(dir.Read(name), "OLD\r\n") << name << ": " << why;
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OLD AREAS\r\n") << why;
    EXPECT_TRUE(LeftTemporaries(dir).empty()) << why;
  }
  void Configure(const std::string& lines, const std::string& keywords = "") const {
    dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\n" + keywords + "END\r\n" + lines);
  }
  test::ScratchDirectory dir;
};

// The first listing is whole before the second fails: it never takes its name.
TEST_F(BatchOutputs, AFailureAfterTheFirstListingReplacesNone) {
  const struct {
    const char* why;
    std::string second;
    std::string prefix;
    int code;
    std::string halt;  // how standard error starts
  } cases[] = {
      {"a missing listing halts", "D:\\MISSING.LST", "", 2,
       "tarnodir: cannot open D:\\MISSING.LST (" + dir.Path() + "/cd/MISSING.LST): file not found"},
      {"a full disc", "D:\\BIG.LST", "trap '' XFSZ; ulimit -f 200; ", 101, kNothingReplaced},
      {"a failed sync", "D:\\TWO.LST", WithIoFaults("TARNO_FAULT_SYNC=1"), 101, kNothingReplaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Configure("D:\\ONE.LST\r\n" + c.second + "\r\nD:\\TWO.LST\r\n");
    const HeadlessOutcome run = RunHeadless(dir, "/B /Q", "", c.prefix);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_TRUE(run.err.starts_with(c.halt)) << run.err;
    EXPECT_NE(run.err.find(kNothingReplaced), std::string::npos) << run.err;
    ExpectOld(c.why);
  }
  // The sync that failed is said as the run-time error it is.
  Configure("D:\\ONE.LST\r\n");
  const HeadlessOutcome run = RunHeadless(dir, "/B /Q", "", WithIoFaults("TARNO_FAULT_SYNC=1"));
  EXPECT_NE(run.err.find("run-time error 101 (disk write error) syncing the outputs"),
            std::string::npos)
      << run.err;
  // Without the fault the same batch replaces all three, and the area list.
  Configure("D:\\ONE.LST\r\nD:\\TWO.LST\r\nD:\\ONE.LST\r\n");
  const HeadlessOutcome whole = RunHeadless(dir, "/B /Q");
  ASSERT_EQ(whole.code, 0) << whole.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST\r\nDIR2.LST\r\nDIR3.LST\r\n");
  EXPECT_NE(dir.Read("DIR2.LST").find("TWO.ZIP"), std::string::npos);
}

// One output that does not take its name: those before it did, it and those after it
// (the area list, which goes last) did not, and standard error says which.
TEST_F(BatchOutputs, AFailedRenameNamesWhatWasReplacedAndWhatNot) {
  Configure("D:\\ONE.LST\r\nD:\\TWO.LST\r\nD:\\ONE.LST\r\n");
  const HeadlessOutcome run =
      RunHeadless(dir, "/B /Q", "", WithIoFaults("TARNO_FAULT_RENAME=DIR2.LST"));
  EXPECT_EQ(run.code, 101);
  EXPECT_NE(run.err.find("tarnodir: 1 output replaced (DIR1.LST), 3 outputs not (DIR2.LST to "
                         "TARNODIR.FAR), those kept as they were\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(" to DIR2.LST (" + dir.Path() + "/DIR2.LST)\n"), std::string::npos)
      << "the rename is named: " << run.err;
  EXPECT_NE(dir.Read("DIR1.LST").find("ONE.ZIP"), std::string::npos);
  EXPECT_EQ(dir.Read("DIR2.LST"), "OLD\r\n");
  EXPECT_EQ(dir.Read("DIR3.LST"), "OLD\r\n");
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OLD AREAS\r\n");
  EXPECT_TRUE(LeftTemporaries(dir).empty());
}

// Memory that runs out in the middle of the batch (an allocation that fails once the
// first temporary is made, as under a memory limit): a line, exit code 8 (DOS
// "insufficient memory"), no temporary left, every old output kept.
TEST_F(BatchOutputs, OutOfMemoryIsAClearError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build allocates with its own operator new, past the seam "
                  "(and cannot start under ulimit -v)";
#endif
  Configure("D:\\ONE.LST\r\nD:\\TWO.LST\r\n");
  const HeadlessOutcome run = RunHeadless(dir, "/B /Q", "", WithIoFaults("TARNO_FAULT_MALLOC=10"));
  EXPECT_EQ(run.code, 8);
  EXPECT_TRUE(run.err.starts_with(
      "tarnodir: out of memory: the run ends with DOS error 8 (insufficient memory)\n"))
      << run.err;
  EXPECT_NE(run.err.find(kNothingReplaced), std::string::npos) << run.err;
  ExpectOld("out of memory");
}

// A listing of its own (/D, the interactive run) whose sync fails keeps the old file too.
TEST_F(BatchOutputs, ASingleListingWhoseSyncFailsKeepsTheOldOne) {
  dir.Write("cd/FILES/A.ZIP", "12345");
  const HeadlessOutcome run =
      RunHeadless(dir, "/D /Q", "d:\\files\nDIR1.LST\nn\n", WithIoFaults("TARNO_FAULT_SYNC=1"));
  EXPECT_EQ(run.code, 101);
  EXPECT_NE(run.err.find("disk write error"), std::string::npos) << run.err;
  ExpectOld("a failed sync of one listing");
}

// The 16-bit area counter ends at 32767: a run that needs a number past it is refused
// with the count, before anything is put in place (also when index sections make the
// areas); a mask that names two areas alike is refused at the second.
TEST_F(BatchOutputs, AreaNumbersNeverComeRoundAgain) {
  dir.Write("cd/INDEX.TXT",
            "path: \\A\r\nX.ZIP 1 01-15-95 x\r\npath: \\B\r\nY.ZIP 1 01-15-95 y\r\n"
            "path: \\C\r\nZ.ZIP 1 01-15-95 z\r\n");
  for (const char* directory : {"cd/A", "cd/B", "cd/C"}) dir.MakeDirectory(directory);
  const struct {
    const char* lines;
    const char* count;
  } cases[] = {
      {"D:\\ONE.LST\r\nD:\\TWO.LST\r\nD:\\ONE.LST D:\\X\r\nD:\\TWO.LST D:\\Y\r\n",
       "TARNODIR.CFG makes 4 areas, but the area numbers from 32766 (DIRS) end at 32767 after 2"},
      {"D:\\INDEX.TXT D:\\ /I\r\nD:\\ONE.LST\r\n",
       "TARNODIR.CFG makes 4 areas, but the area numbers from 32766 (DIRS) end at 32767 after 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    Configure(c.lines, "DIRS 32766\r\n");
    const HeadlessOutcome run = RunHeadless(dir, "/B /Q");
    EXPECT_EQ(run.code, 215);
    EXPECT_TRUE(run.err.starts_with(std::string("tarnodir: ") + c.count)) << run.err;
    EXPECT_NE(run.err.find(kNothingReplaced), std::string::npos) << run.err;
    EXPECT_FALSE(dir.Exists("DIR32766.LST"));
    EXPECT_FALSE(dir.Exists("DIR-32768.LST"));
    ExpectOld(c.lines);
  }
  // Up to 32767 itself is fine.
  Configure("D:\\ONE.LST\r\nD:\\TWO.LST\r\n", "DIRS 32766\r\n");
  ASSERT_EQ(RunHeadless(dir, "/B /Q").code, 0);
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR32766.LST\r\nDIR32767.LST\r\n");

  Old();
  dir.MakeDirectory("X1");
  dir.MakeDirectory("X2");
  dir.Write("TARNODIR.CFG", "MASK X?\\..\\DIR1.LST\r\nEND\r\nD:\\ONE.LST\r\nD:\\TWO.LST\r\n");
  const HeadlessOutcome clash = RunHeadless(dir, "/B /Q");
  EXPECT_EQ(clash.code, 5);
  EXPECT_TRUE(clash.err.starts_with("tarnodir: cannot create X2\\..\\DIR1.LST (" + dir.Path() +
                                    "/DIR1.LST): access denied: it is also the output "
                                    "X1\\..\\DIR1.LST of this run\n"))
      << clash.err;
  ExpectOld("two areas named alike");
}

}  // namespace
}  // namespace tarno
