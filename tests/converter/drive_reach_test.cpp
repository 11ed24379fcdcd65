// SPDX-License-Identifier: MIT
// A drive's reach, through the real program: what the converter opens on a drive stays
// under that drive's root. A link in the tree that leads out of it is not followed (the
// report names it), a link that stays inside is, a root that is itself a link serves,
// and TARNO_LINKS=follow follows every link, as before.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/converter_run.h"
#include "support/link_swapper.h"
#include "support/zip_archive.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::RunHeadless;

class DriveReach : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
    dir.Write("TARNOHDR.DAT", ";\r\n");
    // The sysop's own files, beside the disc.
    dir.Write("private/SECRET.KEY", "-----BEGIN PRIVATE KEY-----\n");
    dir.Write("private/FILES.BBS", "SECRET.KEY  the sysop's key\r\n");
    dir.Write("private/UP.ZIP", test::ZipBytes({test::StoredMember("FILE_ID.DIZ", "Private\r\n")}));
    dir.Write("cd/AREA/FILES.BBS", "GAME.ZIP  a game\r\nKEY  a key\r\nUP.ZIP\r\n");
    dir.Write("cd/AREA/GAME.ZIP", "zip");
    Link("../../private/SECRET.KEY", "cd/AREA/KEY");
    Link("../../private/UP.ZIP", "cd/AREA/UP.ZIP");
    Link("../private", "cd/OUT");
    Link("AREA", "cd/INSIDE");  // stays inside: followed
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0) << name;
  }
  test::ScratchDirectory dir;
};

TEST_F(DriveReach, ALinkOutOfTheDriveIsNotFollowed) {
  // The walk makes no area of the directory outside.
  const HeadlessOutcome walk = RunHeadless(dir, "/S", "D:\\\n");
  ASSERT_EQ(walk.code, 0) << walk.err;
  const std::string configuration = dir.Read("TARNODIR.CFG");
  EXPECT_EQ(configuration.find("OUT"), std::string::npos) << configuration;
  EXPECT_NE(configuration.find("D:\\AREA\\FILES.BBS"), std::string::npos) << configuration;
  EXPECT_NE(
      test::Unwrapped(walk.out).find("D:\\OUT: a link that leads out of drive D:, not followed "
                                     "(TARNO_LINKS=follow follows such links)"),
      std::string::npos)
      << walk.out;

  // The batch looks the entries up on the disc: the key is no file of it, and its
  // archive gives no description.
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\AREA\\FILES.BBS D:\\AREA /F /X /Z\r\n");
  const HeadlessOutcome batch = RunHeadless(dir, "/B /Q");
  ASSERT_EQ(batch.code, 0) << batch.err;
  const std::string listing = dir.Read("DIR1.LST");
  EXPECT_NE(listing.find("D:\\AREA\\GAME.ZIP"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("KEY"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Private"), std::string::npos) << listing;
  for (const char* name : {"D:\\AREA\\KEY", "D:\\AREA\\UP.ZIP"})
    EXPECT_NE(
        test::Unwrapped(batch.out).find(std::string(name) + ": a link that leads out of drive D:"),
        std::string::npos)
        << name << "\n"
        << batch.out;

  // A directory run lists neither; a listing that is such a link is not opened.
  const HeadlessOutcome listed = RunHeadless(dir, "/D /Z /Q", "D:\\AREA\nOUT.LST\nn\n");
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(dir.Read("OUT.LST").find("KEY"), std::string::npos);
  EXPECT_EQ(dir.Read("OUT.LST").find("UP.ZIP"), std::string::npos);
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\OUT\\FILES.BBS D:\\OUT /F\r\n");
  const HeadlessOutcome refused = RunHeadless(dir, "/B /Q");
  EXPECT_EQ(refused.code, 5);
  EXPECT_NE(refused.err.find("D:\\OUT\\FILES.BBS: a link that leads out of drive D:"),
            std::string::npos)
      << refused.err;
}

TEST_F(DriveReach, LinksInsideARootThatIsALinkAreFollowedAndFollowFollowsAll) {
  Link("cd", "disc");
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\INSIDE\\FILES.BBS D:\\INSIDE /F /X\r\n");
  // D: is the link to the tree (RunHeadless maps it to the tree itself).
  const std::string command = "cd " + test::Quote(dir.Path()) + " && TARNO_DRIVE_D=disc " +
                              test::Quote(test::kConverterProgram) +
                              " /B /Q </dev/null >out.txt 2>err.txt; echo $?";
  EXPECT_EQ(test::Shell(command), "0\n") << dir.Read("err.txt");
  EXPECT_NE(dir.Read("DIR1.LST").find("D:\\INSIDE\\GAME.ZIP"), std::string::npos);
  // INSIDE itself is followed; the links out in the directory it leads to are not.
  const std::string report = test::Unwrapped(dir.Read("out.txt"));
  EXPECT_EQ(report.find("D:\\INSIDE:"), std::string::npos) << report;
  EXPECT_NE(report.find("D:\\INSIDE\\KEY: a link that leads out"), std::string::npos) << report;

  // The sysop whose tree is links to mounted discs follows them all.
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\OUT\\FILES.BBS D:\\OUT /F /X\r\n");
  const HeadlessOutcome followed = RunHeadless(dir, "/B /Q", "", "export TARNO_LINKS=follow; ");
  ASSERT_EQ(followed.code, 0) << followed.err;
  EXPECT_NE(dir.Read("DIR1.LST").find("D:\\OUT\\SECRET.KEY"), std::string::npos);
}

// The look-up's directory swapped for a link out, again and again, while batches run:
// what was opened is what was checked, so no run lists the sysop's key.
TEST_F(DriveReach, ADirectorySwappedForALinkOutNeverReachesOutside) {
  dir.Write("cd/AREA/SECRET.KEY", "a file of the disc, named like the sysop's");
  Link("../private", "cd/SWAP");
  dir.Write("TARNODIR.CFG",
            "MASK DIR?.LST\r\nEND\r\n" + std::string("D:\\LIST.BBS D:\\AREA /F /X\r\n"));
  dir.Write("cd/LIST.BBS", "SECRET.KEY  a key\r\n");
  // The disc's SECRET.KEY is 44 bytes, the sysop's 28: the size tells which was listed.
  test::LinkSwapper swapper(dir / "cd/AREA", dir / "cd/SWAP");
  for (int round = 0; round < 40; ++round) {
    const HeadlessOutcome run = RunHeadless(dir, "/B /Q");
    if (run.code != 0) continue;  // a swap in the middle of a path: not found, a halt
    const std::string listing = dir.Read("DIR1.LST");
    EXPECT_EQ(listing.find("     28 "), std::string::npos) << round << "\n" << listing;
  }
  EXPECT_EQ(swapper.Stop(), 0);
}

}  // namespace
}  // namespace tarno
