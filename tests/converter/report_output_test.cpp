// SPDX-License-Identifier: MIT
// tarnodir headless, as a nightly job runs it: the report lines on standard output,
// each as its listing ends, before the final screen text; the disc walk fed one line.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "converter/listing_report.h"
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
      walk.out.starts_with("TARNODIR.CFG: 3 directories walked, 2 listings found (2 FILES.BBS); 2 "
                           "used, one\n  line each, for 2 areas\n"))
      << walk.out;

  // Without /Q: every listing's line, then the total.
  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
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

  // With /Q: the line of the listing that needs a look, and the total that says so.
  const HeadlessOutcome quick = RunHeadless(dir, "/B /Q", "");
  EXPECT_EQ(quick.code, 0);
  const std::string look_only =
      "DIR1.LST: 1 entry, 0 continuation lines, 1 line passed over, 1 not found on the\n"
      "  CD-ROM (left out, with 0 continuation lines), 0 names more than once\n"
      "Total: 2 listings, 2 entries, 0 continuation lines, 1 line passed over, 1 not\n"
      "  found on the CD-ROM (left out, with 0 continuation lines), 0 names more than\n"
      "  once; 1 listing to look at, named above\n";
  EXPECT_TRUE(quick.out.starts_with(look_only)) << quick.out;
}

// What needs a look, listing by listing, under /Q; a line passed over that starts with a
// file name is one.
TEST(ReportOutput, WhatNeedsALook) {
  EXPECT_TRUE(LooksLikeAnEntry("README.TXT STORED OFF-LINE"));
  EXPECT_TRUE(LooksLikeAnEntry("3-DIM.MWB"));
  EXPECT_FALSE(LooksLikeAnEntry("Basic Beehive files"));
  EXPECT_FALSE(LooksLikeAnEntry(" INDENTED.TXT"));
  EXPECT_FALSE(LooksLikeAnEntry("Introduction.text here"));  // no 8.3 name
  EXPECT_FALSE(LooksLikeAnEntry("http://example.com"));
  const ReportMode looked_up{.lookedUp = true, .leftOut = true};
  struct Case {
    const char* what;
    ListingCounts counts;
    bool look;
  };
  const Case cases[] = {
      {"clean", ListingCounts{.entries = 5, .passedOver = 3, .entryLines = 5}, false},
      {"not found", ListingCounts{.entries = 5, .notFound = 1, .entryLines = 6}, true},
      {"like an entry", ListingCounts{.passedOver = 2, .passedOverLikeEntries = 1}, true},
      {"repeated", ListingCounts{.repeatedNames = 1}, true},
      {"archive not read", ListingCounts{.archivesNotRead = 1}, true},
      {"Ctrl-Z", ListingCounts{.ctrlZLine = 7}, true},
      {"stopped", ListingCounts{.stopped = true}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsALook(c.counts, looked_up), c.look) << c.what;
  // A plain run of what looks like a FILES.BBS: the layout hint is worth a look.
  const ListingCounts sizeless{.entries = 4, .withoutSize = 3, .entryLines = 4};
  EXPECT_TRUE(NeedsALook(sizeless, ReportMode{}));
  EXPECT_FALSE(NeedsALook(sizeless, ReportMode{.filesBbs = true}));
}

}  // namespace
}  // namespace tarno
