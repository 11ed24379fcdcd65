// SPDX-License-Identifier: MIT
// Both programs on a CD-ROM image and on the tree it was made from: the same outputs,
// byte for byte.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/iso_image.h"
#include "support/programs.h"
#include "support/scratch_directory.h"
#include "support/server_process.h"
#include "support/shell.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::Quote;
using test::ScratchDirectory;
using test::Shell;

const std::string& kConverter = test::kConverterProgram;
const std::string& kServer = test::kServerProgram;
const std::string kExamples = std::string(TARNO_SOURCE_DIR) + "/examples";

// Two work directories with the examples' configuration, drive E: on the sample tree
// in one and on its image in the other.
class ImageProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(kConverter));
    ASSERT_TRUE(test::ProgramBuilt(kServer));
    if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
    image_ = scratch_ / "cdrom.iso";
    ASSERT_TRUE(test::MakeIsoImage(kExamples + "/cdrom", image_));
    for (const ScratchDirectory* work : {&onTree_, &onImage_}) {
      fs::copy(kExamples + "/TARNODIR.CFG", work->Path() + "/TARNODIR.CFG");
      fs::copy(kExamples + "/TARNOHDR.DAT", work->Path() + "/TARNOHDR.DAT");
    }
  }
  // Runs the converter headless in `work` with `input` on standard input; gives its
  // final screen and exit code.
  std::string Convert(const ScratchDirectory& work, const std::string& drive,
                      const std::string& switches, const std::string& input = "") {
    return Shell("cd " + Quote(work.Path()) + " && printf " + Quote(input) +
                 " | env -u COMSPEC TARNO_DRIVE_E=" + Quote(drive) + " " + Quote(kConverter) + " " +
                 switches + " 2>&1; echo \"exit $?\"");
  }
  void ExpectSameFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(onTree_.Exists(name));
      EXPECT_EQ(onImage_.Read(name), onTree_.Read(name));
    }
  }

  ScratchDirectory scratch_, onTree_, onImage_;
  std::string image_;
};

TEST_F(ImageProgramsTest, BatchRunWithLookUpsGivesTheSameListings) {
  for (const char* switches : {"/B /R /Q", "/B /L /Q"}) {
    SCOPED_TRACE(switches);
    const std::string tree = Convert(onTree_, kExamples + "/cdrom", switches);
    const std::string image = Convert(onImage_, image_, switches);
    EXPECT_NE(tree.find("exit 0"), std::string::npos) << tree;
    EXPECT_EQ(image, tree);
    ExpectSameFiles({"DIR10.LST", "DIR11.LST", "TARNODIR.FAR"});
  }
}

TEST_F(ImageProgramsTest, DirectoryRunGivesTheSameListing) {
  const std::string input = "E:\\FILES\\UTIL\\*.*\nUTIL.LST\n";
  const std::string tree = Convert(onTree_, kExamples + "/cdrom", "/D", input);
  const std::string image = Convert(onImage_, image_, "/D", input);
  EXPECT_EQ(image, tree);
  ExpectSameFiles({"UTIL.LST"});
}

// The walk over a whole disc finds the same listings on an image as on its tree.
TEST_F(ImageProgramsTest, DiscWalkWritesTheSameConfiguration) {
  scratch_.Write("disc/GAMES/FILES.BBS", "CHESS.ZIP 100 01-01-95 Chess\r\n");
  scratch_.Write("disc/GAMES/CHESS.ZIP", "x");
  scratch_.Write("disc/UTIL/DOS/00_INDEX.TXT", "LIST.COM 10 01-01-95 Lister\r\n");
  const std::string disc_image = scratch_ / "disc.iso";
  ASSERT_TRUE(test::MakeIsoImage(scratch_ / "disc", disc_image));
  const std::string tree = Convert(onTree_, scratch_ / "disc", "/S", "E:\\\n");
  const std::string image = Convert(onImage_, disc_image, "/S", "E:\\\n");
  EXPECT_NE(tree.find("exit 0"), std::string::npos) << tree;
  EXPECT_EQ(image, tree);
  ExpectSameFiles({"TARNODIR.NEW"});
  EXPECT_NE(onImage_.Read("TARNODIR.NEW").find("E:\\UTIL\\DOS\\00_INDEX.TXT"), std::string::npos)
      << onImage_.Read("TARNODIR.NEW");
}

// Runs the server on drive E: at `drive` until it has served one request for `source`
// into NODE\<name>; gives the activity log (the clock's digits and the site's path
// made the same for every run) and the file delivered, or "" when none was.
struct Delivery {
  std::string log;
  std::string file;
  bool delivered = false;
};
Delivery Deliver(const std::string& drive, const std::string& source, const std::string& name) {
  ScratchDirectory site;
  site.MakeDirectory("REQ");
  site.MakeDirectory("NODE");
  site.Write("TARNOREQ.CFG",
             "REQS " + (site / "REQ") + "\r\nSCAN 1\r\nLOGS " + (site / "ACT.LOG") + "\r\n");
  const std::string pid =
      Shell("cd " + Quote(site.Path()) + " && exec env -u COMSPEC TARNO_DRIVE_E=" + Quote(drive) +
            " TARNO_DRIVE_C=" + Quote(site.Path()) + " " + Quote(kServer) +
            " </dev/null >out.txt 2>&1 & echo $!");
  // The start-up drops the requests from before it, then writes the first date block:
  // the node's request comes after that.
  EXPECT_TRUE(
      test::WaitFor([&] { return site.Read("ACT.LOG").find("\nDate: ") != std::string::npos; }, 60))
      << site.Read("out.txt");
  site.Write("REQ/LAN00001.TMP",
             "COPY " + source + " C:\\NODE\\" + name + "\r\nNODE 1\r\nA CALLER\r\n");
  fs::rename(site / "REQ/LAN00001.TMP", site / "REQ/LAN00001.REQ");
  Delivery delivery;
  delivery.delivered = test::WaitFor([&] { return site.Exists("NODE/" + name); });
  test::WaitFor([&] { return !site.Exists("REQ/LAN00001.REQ"); });
  kill(std::stoi(pid), SIGTERM);
  test::WaitFor([&] { return kill(std::stoi(pid), 0) != 0; });
  EXPECT_TRUE(delivery.delivered) << site.Read("out.txt");
  if (delivery.delivered) delivery.file = site.Read("NODE/" + name);
  delivery.log =
      std::regex_replace(site.Read("ACT.LOG"), std::regex("[0-9]{1,2}(:[0-9]{2})+"), "hh:mm");
  delivery.log = std::regex_replace(delivery.log, std::regex(site.Path()), "SITE");
  return delivery;
}

TEST_F(ImageProgramsTest, TheServerDeliversFromTheImageAndLogsAsFromTheTree) {
  const std::string source = "E:\\FILES\\GAMES\\chess.zip";
  const Delivery tree = Deliver(kExamples + "/cdrom", source, "CHESS.ZIP");
  const Delivery image = Deliver(image_, source, "CHESS.ZIP");
  EXPECT_EQ(tree.file, test::FileContents(kExamples + "/cdrom/FILES/GAMES/CHESS.ZIP"));
  EXPECT_EQ(image.file, tree.file);
  EXPECT_NE(tree.log.find("REQ @"), std::string::npos) << tree.log;
  EXPECT_EQ(image.log, tree.log);
}

// A request names the file as the disc's users saw it; an image made with -J -R keeps
// that spelling only in its Joliet and Rock Ridge names, and the copy finds it there.
TEST_F(ImageProgramsTest, TheServerFindsAFileByItsJolietAndRockRidgeName) {
  scratch_.Write("disc/BEEHIVE/3-DIM/3-DIM.MWB", "three dimensions\r\n");
  const std::string disc_image = scratch_ / "names.iso";
  ASSERT_TRUE(test::MakeIsoImage(scratch_ / "disc", disc_image, "-J -R"));
  const std::string source = "E:\\BEEHIVE\\3-DIM\\3-dim.mwb";
  const Delivery tree = Deliver(scratch_ / "disc", source, "3-DIM.MWB");
  const Delivery image = Deliver(disc_image, source, "3-DIM.MWB");
  EXPECT_EQ(image.file, "three dimensions\r\n");
  EXPECT_NE(image.log.find("REQ @"), std::string::npos) << image.log;
  EXPECT_EQ(image.log, tree.log);
}

// A disc with hostile records: a size whose sector count wraps in 32 bits, a file of
// two extents, and a file whose second extent has no record. The server answers each
// request at once, delivers the whole file and nothing short, and stops on SIGTERM;
// the converter reading a listing of the wrapping size ends with the read error.
TEST_F(ImageProgramsTest, ACraftedDiscNeverHangsAndDeliversOnlyWholeFiles) {
  ScratchDirectory tree;
  tree.Write("A.DAT", std::string(3000, 'a'));
  tree.Write("B.DAT", std::string(2500, 'b'));
  tree.Write("BROKEN.DAT", std::string(10, 'x'));
  tree.Write("HUGE.LST", "GAME.ZIP 10 01-02-95 A game\r\n");
  tree.Write("LISTS/GOOD.LST", "ONE.ZIP 10 01-02-95 One\r\n");
  const std::string disc = scratch_ / "crafted.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree.Path(), disc));
  {
    const test::IsoRecords records(disc);
    const off_t a = records.Find("A.DAT;1");
    const off_t b = records.Find("B.DAT;1");
    const off_t broken = records.Find("BROKEN.DAT;1");
    const off_t huge = records.Find("HUGE.LST;1");
    ASSERT_TRUE(a >= 0 && b >= 0 && broken >= 0 && huge >= 0);
    records.SetFlags(a, 0x80);
    records.Rename(b, "A.DAT;1");
    records.SetFlags(broken, 0x80);  // followed by HUGE.LST: its next extent is missing
    records.SetSize(huge, 0xFFFFF801u);
  }

  test::Site site;
  site.Configure();
  test::ServerProcess server(site.dir.Path(), "run",
                             {"TARNO_DRIVE_E=" + disc, "TARNO_DRIVE_C=" + site.Path("NODE"),
                              "TARNO_LOCK_DIR=" + site.LockDir()});
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  const std::pair<const char*, const char*> requests[] = {
      {"LAN00001.REQ", "HUGE.LST"}, {"LAN00002.REQ", "BROKEN.DAT"}, {"LAN00003.REQ", "A.DAT"}};
  for (const auto& [name, file] : requests) {
    site.RawRequest(
        name, std::string("COPY E:\\") + file + " C:\\" + file + "\r\nNODE 1\r\n" + file + "\r\n");
  }
  ASSERT_TRUE(test::WaitFor([&] { return test::Count(site.Log(), "LAN0000") == 3; }))
      << site.Log() << server.Output();
  EXPECT_EQ(server.Stop(), 0);
  const std::string log = site.Log();
  EXPECT_NE(log.find("REQ Error -> "), std::string::npos) << log;
  EXPECT_EQ(test::Count(log, "REQ Error -> "), 2) << log;
  EXPECT_NE(log.find(" LAN00003.REQ  A.DAT                A.DAT            5500"),
            std::string::npos)
      << log;
  EXPECT_EQ(site.dir.Read("NODE/A.DAT"), std::string(3000, 'a') + std::string(2500, 'b'));
  EXPECT_FALSE(site.dir.Exists("NODE/HUGE.LST"));
  EXPECT_FALSE(site.dir.Exists("NODE/BROKEN.DAT"));
  EXPECT_EQ(test::Count(server.Output(), "error 100"), 2) << server.Output();

  // The converter's batch over the listing of the wrapping size.
  onImage_.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nE:\\HUGE.LST E:\\ \"Huge\"\r\n");
  const std::string run = Convert(onImage_, disc, "/B /Q");
  EXPECT_NE(run.find("exit 100"), std::string::npos) << run;
}

}  // namespace
}  // namespace tarno
