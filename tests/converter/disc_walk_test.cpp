// SPDX-License-Identifier: MIT
// The disc walk (/S): the batch configuration written for a whole CD-ROM tree.

#include "converter/disc_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "converter/batch_run.h"
#include "support/converter_fixture.h"

namespace tarno {
namespace {

// Runs the converter with /S on a small disc tree mapped as drive D: and compares the
// configuration it writes with one expected text. The fixture builds the tree and types the path
// to walk. The tests then read the files left in the scratch directory, the screen and the
// program's state. The last test hands the written configuration to a batch run, which shows that
// its lines can be used and not only that they match.
class DiscWalk : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    ConverterProgramTest::SetUp();
    drive_ = std::make_unique<test::DriveMapping>('D', dir / "cd");
    // Listings in any letter case, a file that is none, a name a configuration line
    // cannot carry, an empty directory, and a link back up the tree; two directories
    // with two listings each.
    dir.Write("cd/files.bbs", "ROOT.TXT  At the root\r\n");
    dir.Write("cd/ROOT.TXT", "root");
    dir.Write("cd/README.TXT", "not a listing\r\n");
    // LOST.ZIP is listed but no such file is created, so the batch run must leave it out of
    // DIR2.LST.
    dir.Write("cd/GAMES/FILES.BBS", "PACMAN.ZIP  Yellow\r\nLOST.ZIP  gone\r\n");
    // Three bytes long: the batch test looks for this 3 after the name, a size the listing itself
    // does not give.
    dir.Write("cd/GAMES/PACMAN.ZIP", "pac");
    dir.Write("cd/GAMES/Dos/Files.Pcb", "DOOM.ZIP  Doom\r\nKEEN.ZIP  Keen\r\n");
    // Names one of the two files here while FILES.PCB names both, so FILES.PCB wins 2 to 1 and
    // this index is reported above END.
    dir.Write("cd/GAMES/Dos/00_index.txt", "DOOM.ZIP   100  01-01-94  Doom\r\n");
    dir.Write("cd/GAMES/Dos/DOOM.ZIP", "doom");
    dir.Write("cd/GAMES/Dos/KEEN.ZIP", "keen");
    dir.Write("cd/UTIL/INDEX.TXT", "x\r\n");
    dir.Write("cd/UTIL/00-INDEX.TXT",
              "Utilities\r\npath: \\util\r\nZIP.EXE   10  01-01-94  Packer\r\n");
    // Three bytes on disc against the 10 in the index; the batch test expects 3.
    dir.Write("cd/UTIL/ZIP.EXE", "zip");
    dir.Write("cd/With Blank/FILES.BBS", "x\r\n");
    dir.MakeDirectory("cd/EMPTY");
    // Leads from Dos back to GAMES; a walk that followed it would count GAMES again.
    EXPECT_EQ(symlink("..", (dir / "cd/GAMES/Dos/up").c_str()), 0);
  }
  int Walk(const std::string& path) {
    keys.Type(path + "\r");
    return Run({"/S"});
  }
  // Belongs to the derived class, so it is destroyed before the inherited dir whose path it was
  // given.
  std::unique_ptr<test::DriveMapping> drive_;
};

// In the order of the walk, FILES.BBS and plain listings before the indexes, the
// listings not used named above END.
const std::string kWalkConfiguration =
    "; The areas of D:\\, one for each directory: tarnodir /B /Q\r\n"
    "MASK DIR?.LST\r\nDIRS 1\r\nSKIP 0\r\n"
    "; not used for D:\\GAMES\\DOS\\: D:\\GAMES\\DOS\\00_INDEX.TXT (it names 1 file of the "
    "directory, the one used 2; used: D:\\GAMES\\DOS\\FILES.PCB)\r\n"
    "; not used for D:\\UTIL\\: D:\\UTIL\\INDEX.TXT (it names none of the directory's files; "
    "used: D:\\UTIL\\00-INDEX.TXT section \\util)\r\n"
    "END\r\n"
    "D:\\FILES.BBS D:\\ /F /X\r\n"
    "> GAMES\r\n"
    "D:\\GAMES\\FILES.BBS D:\\GAMES\\ \"GAMES\" /F /X\r\n"
    "D:\\GAMES\\DOS\\FILES.PCB D:\\GAMES\\DOS\\ \"GAMES\\DOS\" /F /X\r\n"
    "> UTIL\r\n"
    "D:\\UTIL\\00-INDEX.TXT D:\\ \"UTIL\" /I /X\r\n";

TEST_F(DiscWalk, WritesOneListingLinePerListingInSortedOrder) {
  EXPECT_EQ(Walk("d:"), 0);
  EXPECT_EQ(dir.Read("TARNODIR.CFG"), kWalkConfiguration);
  ASSERT_EQ(state().reports.lines.size(), 1u);
  // cd, EMPTY, GAMES, GAMES\DOS, UTIL: the link back up is not walked again.
  EXPECT_EQ(state().reports.lines[0],
            "TARNODIR.CFG: 5 directories walked, 6 listings found (1 master index, 4\n"
            "  FILES.BBS, 1 name-size-date); 4 used, one line each, for 4 areas; 2 passed\n"
            "  over, named above END (1 where another listing is used for the directory, 1\n"
            "  naming none of the directory's files); 1 name passed over by the walk (blanks\n"
            "  or quotes in them, or too long for a line); TARNOHDR.DAT written");
  EXPECT_EQ(screen().RowText(12).substr(0, 18), "TARNODIR Done ....");
}

TEST_F(DiscWalk, NeverReplacesAConfiguration) {
  dir.Write("TARNODIR.CFG", "mine\r\n");
  EXPECT_EQ(Walk("D:\\"), 0);
  EXPECT_EQ(dir.Read("TARNODIR.CFG"), "mine\r\n");
  EXPECT_EQ(dir.Read("TARNODIR.NEW"), kWalkConfiguration);
  EXPECT_EQ(state().reports.lines.at(0).substr(0, 14), "TARNODIR.NEW: ");

  // A second start in the same directory finds both names taken, so it must fail with 5 and change
  // neither file.
  test::FreshProgram again(clock);
  again.keys.Type("D:\\\r");
  EXPECT_EQ(again.Run({"/S"}), 5);
  EXPECT_EQ(dir.Read("TARNODIR.CFG"), "mine\r\n");
  EXPECT_EQ(dir.Read("TARNODIR.NEW"), kWalkConfiguration);
}

TEST_F(DiscWalk, AMissingPathHaltsAndWritesNothing) {
  EXPECT_EQ(Walk("D:\\NOWHERE"), 3);
  EXPECT_EQ(screen().RowText(1).substr(0, 39), "DOS Path NOT Found!  Halting Program...");
  EXPECT_FALSE(dir.Exists("TARNODIR.CFG"));
  EXPECT_EQ(state().errorLines,
            std::vector<std::string>{"cannot walk D:\\NOWHERE\\ (" + (dir / "cd/NOWHERE/") +
                                     "): path not found"});
}

TEST_F(DiscWalk, AnUnmappedDriveIsNamedWithItsVariable) {
  // A mapping inherited from the environment of the test run would otherwise make Q: a valid
  // drive.
  unsetenv("TARNO_DRIVE_Q");
  EXPECT_EQ(Walk("Q:\\"), 3);
  EXPECT_EQ(
      state().errorLines,
      std::vector<std::string>{"cannot walk Q:\\: drive Q: is not mapped (set TARNO_DRIVE_Q)"});
  EXPECT_FALSE(dir.Exists("TARNODIR.CFG"));
}

TEST_F(DiscWalk, ABatchRunThenConvertsTheDisc) {
  ASSERT_EQ(Walk("D:"), 0);
  test::FreshProgram batch(clock);
  EXPECT_EQ(batch.Run({"/B", "/Q"}), 0);
  EXPECT_EQ(dir.Read("TARNODIR.FAR"),
            "DIR1.LST\r\nDIR2.LST GAMES\r\nDIR3.LST GAMES\\DOS\r\nDIR4.LST Utilities\r\n");
  const std::string games = dir.Read("DIR2.LST");
  EXPECT_NE(games.find("D:\\GAMES\\PACMAN.ZIP           3 "), std::string::npos) << games;
  EXPECT_EQ(games.find("LOST.ZIP"), std::string::npos) << games;
  const std::string util = dir.Read("DIR4.LST");
  EXPECT_NE(util.find("D:\\UTIL\\ZIP.EXE              3 "), std::string::npos) << util;
}

}  // namespace
}  // namespace tarno
