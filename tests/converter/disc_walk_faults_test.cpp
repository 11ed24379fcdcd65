// SPDX-License-Identifier: MIT
// The disc walk (/S) against faults, through the real program: the configuration is
// never cut or replaced (a full disc, two walks at once).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/shell.h"

namespace tarno {
namespace {

using test::Quote;

// A tree of `directories` directories with a FILES.BBS each.
void WriteTree(const test::ScratchDirectory& dir, int directories) {
  for (int i = 0; i < directories; ++i) {
    const std::string name = "cd/AREA" + std::to_string(1000 + i);
    dir.Write(name + "/FILES.BBS", "GAME.ZIP  A game of area " + std::to_string(i) + "\r\n");
    dir.Write(name + "/GAME.ZIP", "zip");
  }
}

// Started together, each writes a whole configuration: one under TARNODIR.CFG, the other
// under TARNODIR.NEW, each saying which; neither is cut, and neither ever replaces one.
TEST(DiscWalkFaults, TwoWalksAtOnceWriteOneConfigurationEach) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  WriteTree(dir, 40);
  const std::string d = Quote(dir.Path());
  const std::string walk = "(echo 'D:\\' | TARNO_DRIVE_D=" + Quote(dir.Path() + "/cd") + " " +
                           Quote(test::kConverterProgram) + " /S";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    test::Shell("cd " + d + " && rm -f TARNODIR.CFG TARNODIR.NEW TARNOHDR.DAT");
    std::string both = "cd " + d + " && { ";
    both += walk + " > out1.txt; echo $? > rc1) & ";
    both += walk + " > out2.txt; echo $? > rc2) & wait; }; cat rc1 rc2";
    const std::string codes = test::Shell(both);
    EXPECT_EQ(codes, "0\n0\n");
    // Each report's first line names what that run wrote.
    const std::string reports =
        dir.Read("out1.txt").substr(0, 13) + dir.Read("out2.txt").substr(0, 13);
    EXPECT_TRUE(reports == "TARNODIR.CFG:TARNODIR.NEW:" || reports == "TARNODIR.NEW:TARNODIR.CFG:")
        << reports;
    const std::string configuration = dir.Read("TARNODIR.CFG");
    EXPECT_EQ(dir.Read("TARNODIR.NEW"), configuration);
    EXPECT_TRUE(
        configuration.ends_with("D:\\AREA1039\\FILES.BBS D:\\AREA1039\\ \"AREA1039\" /F /X\r\n"))
        << configuration;
    EXPECT_TRUE(test::LeftTemporaries(dir).empty());
  }
}

// A full disc while the configuration is written: nothing under its name, no
// temporary left, and the run says the error.
TEST(DiscWalkFaults, AFullDiscLeavesNoConfiguration) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  WriteTree(dir, 60);
  const test::HeadlessOutcome run =
      test::RunHeadless(dir, "/S", "D:\\\n", "trap '' XFSZ; ulimit -f 2; ");
  EXPECT_EQ(run.code, 101);
  EXPECT_NE(run.err.find("run-time error 101 (disk write error) writing TARNODIR.CFG"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(dir.Exists("TARNODIR.CFG"));
  EXPECT_FALSE(dir.Exists("TARNODIR.NEW"));
  EXPECT_TRUE(test::LeftTemporaries(dir).empty());
  // The next walk, with room, writes TARNODIR.CFG, not TARNODIR.NEW.
  ASSERT_EQ(test::RunHeadless(dir, "/S", "D:\\\n").code, 0);
  EXPECT_TRUE(dir.Exists("TARNODIR.CFG"));
  EXPECT_FALSE(dir.Exists("TARNODIR.NEW"));
}

}  // namespace
}  // namespace tarno
