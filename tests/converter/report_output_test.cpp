// SPDX-License-Identifier: MIT
// tarnodir headless, as a nightly job runs it: the report lines on standard output,
// each as its listing ends, before the final screen text; the disc walk fed one line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/converter_run.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::kConverterProgram;
using test::RunHeadless;

TEST(ReportOutput, FromADiscToListingsInTwoCommands) {
  ASSERT_TRUE(test::ProgramBuilt(kConverterProgram));
  test::ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", "; header\r\n");
  dir.Write("cd/GAMES/FILES.BBS", " Games banner\r\nPAC.ZIP  Yellow\r\nGONE.ZIP  not here\r\n");
  dir.Write("cd/GAMES/PAC.ZIP", "pac");
  dir.Write("cd/UTIL/files.bbs", "ZIP.EXE  Packs\r\n");
  dir.Write("cd/UTIL/ZIP.EXE", "zip");

  const HeadlessOutcome walk = RunHeadless(dir, "/S", "d:\\\n");
  EXPECT_EQ(walk.code, 0);
  EXPECT_TRUE(
      walk.out.starts_with("TARNODIR.CFG: 3 directories, 2 listings (2 FILES.BBS), 2 "
                           "listing lines for 2\n  areas\n"))
      << walk.out;

  const HeadlessOutcome batch = RunHeadless(dir, "/B /Q", "");
  EXPECT_EQ(batch.code, 0);
  const std::string reports =
      "DIR1.LST: 1 entry, 0 continuation lines, 1 line passed over, 1 not found on the\n"
      "  CD-ROM (left out, with 0 continuation lines), 0 names more than once\n"
      "DIR2.LST: 1 entry, 0 continuation lines, 0 lines passed over, 0 not found on the\n"
      "  CD-ROM (left out, with 0 continuation lines), 0 names more than once\n"
      "Total: 2 listings, 2 entries, 0 continuation lines, 1 line passed over, 1 not\n"
      "  found on the CD-ROM (left out, with 0 continuation lines), 0 names more than\n"
      "  once\n";
  EXPECT_TRUE(batch.out.starts_with(reports)) << batch.out;
  EXPECT_NE(batch.out.find("TARNODIR Done ....", reports.size()), std::string::npos);
  // The banner names the directory: it titles the area.
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST Games banner\r\nDIR2.LST UTIL\r\n");
  EXPECT_NE(dir.Read("DIR2.LST").find("D:\\UTIL\\ZIP.EXE              3 "), std::string::npos);
}

}  // namespace
}  // namespace tarno
