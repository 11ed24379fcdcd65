// SPDX-License-Identifier: MIT
// A small disc shaped like the 1994 ones, as a tree and as the images the usual Linux
// tools make of it: the two commands give the same listings and area list byte for
// byte, whichever names the image records; the reports say which entries only their
// Joliet or Rock Ridge names found, and how the names of a listing that names nothing
// on the disc were looked for.

#include "support/disc_images.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DiscOutcome;

const std::string kColumns =
    "--------------------------------------\r\n"
    "Name             Size    Date    Description\r\n"
    "------------     ----    ----    -----\r\n";

// Names a level-1 image records otherwise: "-" in file and directory names; Z-NEWS and
// Z3LIB, whose ISO 9660 names come in the other order (Z3LIB, Z_NEWS).
void WriteDisc(const test::ScratchDirectory& dir) {
  dir.Write("cd/00-INDEX.TXT", "Basic Beehive files\r\npath: \\beehive\\3-dim\r\n" + kColumns +
                                   "3-DIM.MWB        1536  04-11-89  Three dimensions\r\n"
                                   "ANA.MWB           384  04-11-89  \r\n"
                                   "Aztec-C Files\r\npath: \\cpm\\aztec-c\r\n" +
                                   kColumns + "A-B.COM           100  01-02-93  From A to B\r\n");
  dir.Write("cd/BEEHIVE/3-DIM/3-DIM.MWB", std::string(1536, 'd'));
  dir.Write("cd/BEEHIVE/3-DIM/ANA.MWB", std::string(384, 'a'));
  dir.Write("cd/CPM/AZTEC-C/A-B.COM", std::string(100, 'c'));
  dir.Write("cd/CPM/AZTEC-C/C-D.COM", std::string(200, 'c'));
  // The directory's own FILES.BBS names more of its files: it makes the area.
  dir.Write("cd/CPM/AZTEC-C/FILES.BBS",
            " CP/M CDROM\r\n Aztec-C Files\r\n path: \\cpm\\aztec-c\r\n"
            "A-B.COM      From A to B\r\nC-D.COM      From C to D\r\n");
  dir.Write("cd/ZSYS/Z-NEWS/00-INDEX.TXT", "Z-NEWS.001      10  06-14-85  First news\r\n");
  dir.Write("cd/ZSYS/Z-NEWS/Z-NEWS.001", std::string(10, 'n'));
  dir.Write("cd/ZSYS/Z3LIB/00-INDEX.TXT", "Z3LIB.LBR       20  02-07-86  The library\r\n");
  dir.Write("cd/ZSYS/Z3LIB/Z3LIB.LBR", std::string(20, 'l'));
}

// A listing whose names are on the disc in no spelling, converted on its own: the
// report says how they were looked for.
std::string ReportOfAListingNamingNothing(const std::string& drive) {
  test::ScratchDirectory work;
  work.Write("TARNOHDR.DAT", "; header\r\n");
  work.Write("GONE.BBS", "LOST-1.ZIP   Lost\r\nLOST-2.ZIP   Lost too\r\nA-B.COM   Here\r\n");
  work.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nGONE.BBS D:\\CPM\\AZTEC-C\\ /F /X\r\n");
  const test::HeadlessOutcome batch = test::RunHeadlessOnDrive(work, drive, "/B /Q");
  EXPECT_EQ(batch.code, 0) << batch.out << batch.err;
  return test::JoinedReports(batch.out);
}

TEST(DiscImages, TheTreeAndEachImageOfItGiveTheSameAreas) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  test::ScratchDirectory dir;
  WriteDisc(dir);
  const DiscOutcome tree = test::WalkAndConvertDisc(dir / "cd", "/B");
  ASSERT_EQ(tree.walk.code, 0) << tree.walk.out << tree.walk.err;
  ASSERT_EQ(tree.batch.code, 0) << tree.batch.out << tree.batch.err;
  // The directories' own listings first, in the order of the tree, then the index.
  EXPECT_EQ(tree.Area("TARNODIR.FAR"),
            "DIR1.LST Aztec-C Files\r\nDIR2.LST ZSYS\\Z-NEWS\r\nDIR3.LST ZSYS\\Z3LIB\r\n"
            "DIR4.LST Basic Beehive files\r\n");
  EXPECT_NE(tree.Area("DIR1.LST").find("D:\\CPM\\AZTEC-C\\C-D.COM            200 "),
            std::string::npos)
      << tree.Area("DIR1.LST");
  EXPECT_EQ(test::JoinedReports(tree.batch.out).find("Joliet"), std::string::npos)
      << tree.batch.out;
  const std::string not_there = ReportOfAListingNamingNothing(dir / "cd");
  EXPECT_NE(not_there.find("most entries are not in the CD-ROM path D:\\CPM\\AZTEC-C\\ by "
                           "their names in any letter case, such as LOST-1.ZIP"),
            std::string::npos)
      << not_there;

  for (const test::ImageKind& kind : test::kImageKinds) {
    SCOPED_TRACE(kind.options);
    const std::string image = dir / "disc.iso";
    std::filesystem::remove(image);
    ASSERT_TRUE(test::MakeIsoImage(dir / "cd", image, kind.options));
    const DiscOutcome on_image = test::WalkAndConvertDisc(image, "/B");
    ASSERT_EQ(on_image.batch.code, 0) << on_image.batch.out << on_image.batch.err;
    EXPECT_EQ(on_image.areas, tree.areas);
    // The configuration names the listings where the walk found them, the areas'
    // directories as the master index spells them.
    if (kind.isoNamesDiffer) {
      EXPECT_NE(on_image.configuration.find(
                    "D:\\CPM\\AZTEC_C\\FILES.BBS D:\\CPM\\AZTEC-C\\ \"Aztec-C Files\" /F /X\r\n"),
                std::string::npos)
          << on_image.configuration;
    }
    const std::string reports = test::JoinedReports(on_image.batch.out);
    const std::string found_so = "found by their Joliet/Rock Ridge names";
    if (kind.isoNamesDiffer) {
      EXPECT_NE(reports.find("DIR4.LST, D:\\BEEHIVE\\3-DIM\\: 2 entries, 0 continuation lines, "
                             "4 lines passed over, 0 not found on the CD-ROM (left out, with 0 "
                             "continuation lines), 2 " +
                             found_so + " (the image's ISO 9660 names differ), 0 names"),
                std::string::npos)
          << reports;
    } else {
      EXPECT_EQ(reports.find(found_so), std::string::npos) << reports;
    }
    const std::string looked_for = std::string(kind.options) == "-J -R"
                                       ? "ISO 9660, Joliet or Rock Ridge"
                                       : "ISO 9660 or Rock Ridge";
    const std::string not_found = ReportOfAListingNamingNothing(image);
    EXPECT_NE(not_found.find("most entries are not in the CD-ROM path D:\\CPM\\AZTEC-C\\ by "
                             "their " +
                             looked_for + " names in any letter case, such as LOST-1.ZIP"),
              std::string::npos)
        << not_found;
  }
}

}  // namespace
}  // namespace tarno
