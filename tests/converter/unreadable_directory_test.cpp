// SPDX-License-Identifier: MIT
// A directory that cannot be read is an error that names it, through the real program:
// a host directory the user may not read, an image directory with a damaged record or
// more records than any disc needs. /D keeps the old listing and ends with the DOS error
// number, /B halts at that area and replaces nothing, /S notes it above END. An image
// directory of 100,000 files is read whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/converter_run.h"
#include "support/iso_image.h"
#include "support/shell.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::IsoRecords;
using test::RunHeadless;

// A directory record of a file: `identifier` ("F000001.DAT;1") with its extent.
std::string FileRecord(const std::string& identifier, std::uint32_t lsn, std::uint32_t size) {
  std::string record(33 + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0), '\0');
  record[0] = static_cast<char>(record.size());
  for (int i = 0; i < 4; ++i) {
    record[2 + i] = record[9 - i] = static_cast<char>(lsn >> (8 * i));
    record[10 + i] = record[17 - i] = static_cast<char>(size >> (8 * i));
  }
  const char date[7] = {95, 3, 14, 12, 0, 0, 0};  // 1995-03-14 12:00:00, UTC
  std::copy(date, date + 7, record.begin() + 18);
  record[28] = record[31] = 1;  // volume sequence number 1, both ways
  record[32] = static_cast<char>(identifier.size());
  std::copy(identifier.begin(), identifier.end(), record.begin() + 33);
  return record;
}

class UnreadableDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
    dir.Write("TARNOHDR.DAT", ";\r\n");
    dir.Write("OUT.LST", "OLD\r\n");
  }
  // The image of a tree whose directory FILES holds A.DAT (one byte) and B.DAT, at cd.
  bool MakeImage() {
    if (!test::HaveXorriso()) return false;
    dir.Write("tree/FILES/A.DAT", "a");
    dir.Write("tree/FILES/B.DAT", "bb");
    EXPECT_TRUE(test::MakeIsoImage(dir / "tree", dir / "cd"));
    return true;
  }
  HeadlessOutcome ListFiles() { return RunHeadless(dir, "/D /Q", "D:\\FILES\nOUT.LST\nn\n"); }
  test::ScratchDirectory dir;
};

// The directory FILES of the image moved to the end of the image, with `records` as
// its records: 0 and the image's records in hand, or -1.
off_t MoveFiles(const IsoRecords& image, const std::string& records, std::uint32_t size) {
  const off_t files = image.Find("FILES");
  if (files < 0) return -1;
  const auto at = static_cast<std::uint32_t>(image.Bytes(0, 1u << 30).size() / IsoRecords::kSector);
  image.Put(off_t{at} * IsoRecords::kSector, records);
  image.Resize((off_t{at} * IsoRecords::kSector + size + IsoRecords::kSector - 1) /
               IsoRecords::kSector * IsoRecords::kSector);
  image.SetLsn(files, at);
  image.SetSize(files, size);
  return files;
}

TEST_F(UnreadableDirectory, AnImageDirectoryOfAHundredThousandFilesIsReadWhole) {
  if (!MakeImage()) GTEST_SKIP() << "needs xorriso";
  const IsoRecords image(dir / "cd");
  const std::uint32_t data = image.Lsn(image.Find("A.DAT;1"));
  // 44 records of 46 bytes to a sector (a record never crosses one): 4.5 MiB.
  std::string records;
  constexpr int kFiles = 100000;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.DAT;1", i);
    const std::string record = FileRecord(name, data, 1);
    if (records.size() % IsoRecords::kSector + record.size() > IsoRecords::kSector)
      records.resize((records.size() / IsoRecords::kSector + 1) * IsoRecords::kSector, '\0');
    records += record;
  }
  ASSERT_GE(MoveFiles(image, records, static_cast<std::uint32_t>(records.size())), 0);
  const HeadlessOutcome run = ListFiles();
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string listing = dir.Read("OUT.LST");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 8 + kFiles);  // header, files
  EXPECT_NE(listing.find("D:\\FILES\\F000000.DAT"), std::string::npos);
  EXPECT_NE(listing.find("D:\\FILES\\F099999.DAT"), std::string::npos);
}

TEST_F(UnreadableDirectory, ADamagedOrOversizedImageDirectoryKeepsTheOldListing) {
  if (!MakeImage()) GTEST_SKIP() << "needs xorriso";
  const std::string line =
      "tarnodir: cannot read the directory D:\\FILES: disk read error: a "
      "bad sector, a damaged directory record, or more than 64 MiB of "
      "records (for OUT.LST)\n";
  {
    // A record whose length is less than a record's least.
    const IsoRecords image(dir / "cd");
    const off_t record = image.Find("B.DAT;1");
    ASSERT_GE(record, 0);
    image.Put(record, std::string(1, '\x14'));
  }
  HeadlessOutcome run = ListFiles();
  EXPECT_EQ(run.code, 100);
  EXPECT_TRUE(run.err.starts_with(line)) << run.err;
  EXPECT_EQ(dir.Read("OUT.LST"), "OLD\r\n");
  // The look-up of a batch's area halts the batch there, and it replaces nothing.
  dir.Write("cd.lst", "A.DAT Something\r\n");
  dir.Write("TARNODIR.CFG", "MASK OUT.LST\r\nEND\r\nCD.LST D:\\FILES /L\r\n");
  run = RunHeadless(dir, "/B /Q");
  EXPECT_EQ(run.code, 100);
  EXPECT_NE(run.err.find("cannot read the directory D:\\FILES\\: disk read error"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("no listing was replaced"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Read("OUT.LST"), "OLD\r\n");

  // More than 64 MiB of records: refused before they are read.
  ASSERT_TRUE(test::MakeIsoImage(dir / "tree", dir / "cd"));
  const IsoRecords image(dir / "cd");
  ASSERT_GE(MoveFiles(image, FileRecord("A.DAT;1", image.Lsn(image.Find("A.DAT;1")), 1),
                      (64u << 20) + IsoRecords::kSector),
            0);
  run = ListFiles();
  EXPECT_EQ(run.code, 100);
  EXPECT_TRUE(run.err.starts_with(line)) << run.err;
  EXPECT_EQ(dir.Read("OUT.LST"), "OLD\r\n");
}

// A host directory the user may not read: root reads every directory, so the run drops
// to another user for it.
TEST_F(UnreadableDirectory, AHostDirectoryThatMayNotBeReadIsAnError) {
  const bool root = geteuid() == 0;
  if (root && test::Shell("command -v setpriv").empty()) GTEST_SKIP() << "needs setpriv (as root)";
  dir.Write("cd/FILES/A.ZIP", "zip");
  dir.Write("cd/OPEN/FILES.BBS", "A.ZIP  a file\r\n");
  ASSERT_EQ(chmod((dir / "cd/FILES").c_str(), 0311), 0);  // searchable, not readable
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir / "OUT.LST").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "TARNOHDR.DAT").c_str(), 0644), 0);
  const std::string as_user =
      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups env " : "env ";
  // RunHeadless's command starts with "cd", so the user goes in front of the program.
  const std::string d = dir.Path();
  auto run = [&](const std::string& parameters, const std::string& input) {
    dir.Write("input.txt", input);
    const std::string command = "cd " + test::Quote(d) + " && " + as_user +
                                "TARNO_DRIVE_D=" + test::Quote(d + "/cd") + " " +
                                test::Quote(test::kConverterProgram) + " " + parameters +
                                " <input.txt >out.txt 2>err.txt; echo $?";
    return test::Shell(command);
  };
  EXPECT_EQ(run("/D /Q", "D:\\FILES\nOUT.LST\nn\n"), "5\n");
  EXPECT_TRUE(dir.Read("err.txt").starts_with("tarnodir: cannot read the directory D:\\FILES (" +
                                              d + "/cd/FILES): access denied (for OUT.LST)\n"))
      << dir.Read("err.txt");
  EXPECT_EQ(dir.Read("OUT.LST"), "OLD\r\n");
  // The walk notes it above END and goes on.
  EXPECT_EQ(run("/S", "D:\\\n"), "0\n");
  EXPECT_NE(dir.Read("TARNODIR.CFG")
                .find("; D:\\FILES\\ cannot be read (DOS error 5): its files "
                      "are in no area\r\n"),
            std::string::npos)
      << dir.Read("TARNODIR.CFG");
  EXPECT_NE(dir.Read("out.txt").find("1 directory that cannot be read"), std::string::npos)
      << dir.Read("out.txt");
  chmod((dir / "cd/FILES").c_str(), 0755);
}

}  // namespace
}  // namespace tarno
