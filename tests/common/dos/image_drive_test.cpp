// SPDX-License-Identifier: MIT
// CD-ROM images as drives: the same services as a host tree, read-only, with clear
// faults and a swap of the disc seen at the next call.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/run_time_error.h"
#include "support/iso_image.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::ScratchDirectory;

// A small CD-ROM tree, its image, and drive H: on the tree, E: on the image.
class ImageDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
    tree_.Write("files/games/Game.zip", "PK game bytes");
    tree_.Write("files/readme", "read me\r\n");
    tree_.Write("files/util/Tool.exe", std::string(5000, 'T'));
    tree_.Write("lists/games.lst", "GAME.ZIP 13 01-02-95 A game\r\nTOOL.EXE 5000 a tool\r\n");
    SetTime("files/games/Game.zip", "1995-06-15 13:45:10");
    SetTime("files/util/Tool.exe", "2001-12-31 23:59:58");
    ASSERT_TRUE(test::MakeIsoImage(tree_.Path(), image_ = work_ / "disc.iso"));
  }
  void SetTime(const std::string& name, const std::string& when) {
    const std::string command = "touch -d '" + when + "' '" + (tree_ / name) + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  ScratchDirectory tree_;
  ScratchDirectory work_;
  std::string image_;
  DosDrives drives_;
  DosDrivesScope scope_{drives_};
};

std::vector<std::string> SearchNames(std::string_view pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  DirectorySearch search;
  for (int found = search.FindFirst(pattern, mask); found == 0; found = search.FindNext()) {
    names.push_back(search.Current().name);
  }
  return names;
}

TEST_F(ImageDriveTest, AnswersAsTheHostTreeDoesUnderDosNames) {
  DriveMapping e('E', image_);
  DriveMapping h('H', tree_.Path() + "/files");
  // The records' names, version and trailing dot gone, found in any case.
  EXPECT_EQ(SearchNames("E:\\FILES\\*.*", 0x10 | 0x20),
            (std::vector<std::string>{"GAMES", "README", "UTIL"}));
  EXPECT_EQ(SearchNames("e:\\files\\*.*", 0x20), (std::vector<std::string>{"README"}));
  EXPECT_EQ(SearchNames("E:\\FILES\\GAMES\\game.zip", 0x20),
            (std::vector<std::string>{"GAME.ZIP"}));
  EXPECT_EQ(SearchNames("E:\\FILES\\GAMES\\G?M*.*", 0x20), (std::vector<std::string>{"GAME.ZIP"}));
  EXPECT_EQ(SearchNames("E:\\FILES\\NOPE\\*.*", 0x20), (std::vector<std::string>{}));

  for (const char* name : {"GAMES\\GAME.ZIP", "UTIL\\TOOL.EXE", "README"}) {
    SCOPED_TRACE(name);
    std::uint64_t image_size = 0, host_size = 0;
    std::uint32_t image_time = 0, host_time = 0;
    ASSERT_EQ(GetFileSize(std::string("E:\\FILES\\") + name, image_size), 0);
    ASSERT_EQ(GetFileSize(std::string("H:\\") + name, host_size), 0);
    EXPECT_EQ(image_size, host_size);
    ASSERT_EQ(GetFileTime(std::string("E:\\FILES\\") + name, image_time), 0);
    ASSERT_EQ(GetFileTime(std::string("H:\\") + name, host_time), 0);
    EXPECT_EQ(image_time, host_time);
    std::uint8_t attributes = 0;
    ASSERT_EQ(GetFileAttributes(std::string("E:\\FILES\\") + name, attributes), 0);
    EXPECT_EQ(attributes, dos_attribute::kReadOnly | dos_attribute::kArchive);
  }
  std::uint8_t attributes = 0;
  ASSERT_EQ(GetFileAttributes("E:\\FILES\\GAMES", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kReadOnly | dos_attribute::kDirectory);
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileSize("E:\\FILES\\MISSING.TXT", size), 2);
  EXPECT_EQ(GetFileSize("E:\\NOWHERE\\MISSING.TXT", size), 3);

  TextFile listing;
  ASSERT_EQ(listing.OpenRead("E:\\LISTS\\GAMES.LST"), 0);
  std::string line;
  ASSERT_TRUE(listing.ReadLine(line));
  EXPECT_EQ(line, "GAME.ZIP 13 01-02-95 A game");
  ASSERT_TRUE(listing.ReadLine(line));
  EXPECT_EQ(line, "TOOL.EXE 5000 a tool");
  EXPECT_TRUE(listing.AtEnd());
  EXPECT_EQ(listing.Rewind(), 0);
  ASSERT_TRUE(listing.ReadLine(line));
  EXPECT_EQ(line, "GAME.ZIP 13 01-02-95 A game");
  EXPECT_EQ(listing.Close(), 0);
}

// A directory read once for many look-ups gives from the records what the host tree
// gives from its files, and every file of the image can be read.
TEST_F(ImageDriveTest, ASnapshotAnswersFromTheRecordsAsTheHostTreeDoes) {
  DriveMapping e('E', image_);
  DriveMapping h('H', tree_.Path() + "/files");
  DirectorySnapshot image, host;
  ASSERT_EQ(image.Read("E:\\FILES\\GAMES\\", 0x20), 0);
  ASSERT_EQ(host.Read("H:\\games\\", 0x20), 0);
  const SurveyedEntry* from_image = image.Find("game.zip");
  const SurveyedEntry* from_host = host.Find("game.zip");
  ASSERT_NE(from_image, nullptr);
  ASSERT_NE(from_host, nullptr);
  EXPECT_EQ(from_image->name, "GAME.ZIP");
  EXPECT_EQ(from_image->size, from_host->size);
  EXPECT_EQ(from_image->dosTime, from_host->dosTime);
  EXPECT_TRUE(from_image->readable);
  EXPECT_EQ(image.Find("NONE.ZIP"), nullptr);
  DirectorySnapshot missing;
  EXPECT_EQ(missing.Read("E:\\NOWHERE\\", 0x20), 3);
}

// A record marked hidden (its existence bit, as discs were mastered with hidden files)
// is a hidden entry: a search for ordinary files or directories passes it over, one
// that asks for hidden entries finds it, its attributes say so, and it still opens.
TEST_F(ImageDriveTest, ARecordMarkedHiddenIsAHiddenEntry) {
  tree_.Write("files/hidden.txt", "hidden\r\n");
  tree_.Write("files/secret/inside.txt", "inside");
  const std::string marked = work_ / "hidden.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree_.Path(), marked));
  ASSERT_EQ(test::MarkRecordsHidden(marked, "HIDDEN.TXT;1"), 1);
  ASSERT_EQ(test::MarkRecordsHidden(marked, "SECRET"), 1);
  DriveMapping e('E', marked);

  const std::uint8_t hidden = dos_attribute::kHidden;
  EXPECT_EQ(SearchNames("E:\\FILES\\*.*", 0x10 | 0x20),
            (std::vector<std::string>{"GAMES", "README", "UTIL"}));
  EXPECT_EQ(SearchNames("E:\\FILES\\HIDDEN.TXT", 0x20), (std::vector<std::string>{}));
  EXPECT_EQ(SearchNames("E:\\FILES\\*.*", 0x10 | 0x20 | hidden),
            (std::vector<std::string>{"GAMES", "HIDDEN.TXT", "README", "SECRET", "UTIL"}));
  EXPECT_EQ(SearchNames("E:\\FILES\\HIDDEN.TXT", 0x20 | hidden),
            (std::vector<std::string>{"HIDDEN.TXT"}));

  std::uint8_t attributes = 0;
  ASSERT_EQ(GetFileAttributes("E:\\FILES\\HIDDEN.TXT", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kReadOnly | dos_attribute::kArchive | hidden);
  ASSERT_EQ(GetFileAttributes("E:\\FILES\\SECRET", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kReadOnly | dos_attribute::kDirectory | hidden);
  ASSERT_EQ(GetFileAttributes("E:\\FILES\\README", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kReadOnly | dos_attribute::kArchive);

  TextFile file;
  ASSERT_EQ(file.OpenRead("E:\\FILES\\HIDDEN.TXT"), 0);
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "hidden");
  EXPECT_EQ(SearchNames("E:\\FILES\\SECRET\\*.*", 0x20), (std::vector<std::string>{"INSIDE.TXT"}));
}

TEST_F(ImageDriveTest, TimeStampsAreLocalTimeWhateverTheZone) {
  // The image was made in UTC; a server in another zone shows the same instant as
  // its own local time, as for the host file.
  const char* old_zone = getenv("TZ");
  const std::string saved = old_zone == nullptr ? "" : old_zone;
  setenv("TZ", "EST5EDT", 1);
  tzset();
  DriveMapping e('E', image_);
  DriveMapping h('H', tree_.Path());
  std::uint32_t image_time = 0, host_time = 0;
  EXPECT_EQ(GetFileTime("E:\\FILES\\GAMES\\GAME.ZIP", image_time), 0);
  EXPECT_EQ(GetFileTime("H:\\FILES\\GAMES\\GAME.ZIP", host_time), 0);
  EXPECT_EQ(image_time, host_time);
  if (old_zone == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", saved.c_str(), 1);
  }
  tzset();
}

TEST_F(ImageDriveTest, RockRidgeAndJolietNamesAreNotUsed) {
  tree_.Write("files/A long name.text", "long");
  const std::string rich = work_ / "rich.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree_.Path(), rich, "-R -J"));
  DriveMapping e('E', rich);
  const std::vector<std::string> names = SearchNames("E:\\FILES\\*.*", 0x10 | 0x20);
  for (const std::string& name : names) {
    EXPECT_LE(name.size(), 12u) << name;  // level 1: 8.3 names only
    for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
  }
  EXPECT_EQ(names.size(), 4u);
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileSize("E:\\FILES\\GAMES\\GAME.ZIP", size), 0);
  EXPECT_EQ(GetFileSize("E:\\FILES\\A long name.text", size), 2);
}

TEST_F(ImageDriveTest, EveryWriteFailsWithAccessDenied) {
  DriveMapping e('E', image_);
  ScratchDirectory out;
  out.Write("X.TXT", "x");
  DriveMapping c('C', out.Path());
  TextFile file;
  EXPECT_EQ(file.Create("E:\\NEW.TXT"), 5);
  EXPECT_EQ(file.Create("E:\\LISTS\\GAMES.LST"), 5);
  EXPECT_EQ(file.OpenAppend("E:\\LISTS\\GAMES.LST"), 5);
  EXPECT_EQ(DeleteFile("E:\\LISTS\\GAMES.LST"), 5);
  EXPECT_EQ(DeleteFile("E:\\LISTS\\NONE.LST"), 5);
  EXPECT_EQ(RenameFile("E:\\LISTS\\GAMES.LST", "E:\\LISTS\\OTHER.LST"), 5);
  EXPECT_EQ(RenameFile("C:\\X.TXT", "E:\\X.TXT"), 5);
  EXPECT_EQ(CopyFile("C:\\X.TXT", "E:\\LISTS\\"), 5);
  EXPECT_EQ(CopyFile("C:\\X.TXT", "E:\\X.TXT"), 5);
  EXPECT_EQ(ResolveDosPath("E:\\NEW.TXT", PathUse::kCreate).error, 5);
  EXPECT_EQ(out.Read("X.TXT"), "x");
}

TEST_F(ImageDriveTest, CopyOutOfTheImageKeepsBytesAndTimeStamp) {
  DriveMapping e('E', image_);
  ScratchDirectory out;
  DriveMapping c('C', out.Path());
  ASSERT_EQ(CopyFile("E:\\FILES\\UTIL\\TOOL.EXE", "C:\\"), 0);
  EXPECT_EQ(out.Read("TOOL.EXE"), std::string(5000, 'T'));
  struct stat copied, original;
  ASSERT_EQ(stat((out / "TOOL.EXE").c_str(), &copied), 0);
  ASSERT_EQ(stat((tree_ / "files/util/Tool.exe").c_str(), &original), 0);
  EXPECT_EQ(copied.st_mtime, original.st_mtime);
  ASSERT_EQ(CopyFile("e:\\files\\games\\game.zip", "C:\\G.ZIP"), 0);
  EXPECT_EQ(out.Read("G.ZIP"), "PK game bytes");
  EXPECT_EQ(CopyFile("E:\\FILES\\GAMES", "C:\\"), 5);
}

TEST_F(ImageDriveTest, MissingAndNonImageFilesAreDriveNotReadyWithTheirLine) {
  ScratchDirectory dir;
  dir.Write("notes.txt", std::string(70000, 'n'));
  struct Case {
    std::string image;
    std::string says;
  } cases[] = {
      {dir / "gone.iso", "cannot be read"},
      {dir / "notes.txt", "not an ISO 9660 image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    DriveMapping e('E', c.image);
    testing::internal::CaptureStderr();
    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSize("E:\\FILES\\README", size), 152);
    TextFile file;
    EXPECT_EQ(file.OpenRead("E:\\LISTS\\GAMES.LST"), 152);
    DirectorySearch search;
    EXPECT_EQ(search.FindFirst("E:\\*.*", 0x30), 152);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.image), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;  // said once
  }
}

TEST_F(ImageDriveTest, ATruncatedImageFailsTheOneReadAndLeavesNoPartialCopy) {
  tree_.Write("big/BIG.DAT", std::string(3 << 20, 'B'));
  const std::string big = work_ / "big.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree_.Path(), big));
  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  ASSERT_EQ(truncate(big.c_str(), st.st_size - (2 << 20)), 0);
  DriveMapping e('E', big);
  ScratchDirectory out;
  DriveMapping c('C', out.Path());
  std::uint64_t size = 0;
  ASSERT_EQ(GetFileSize("E:\\BIG\\BIG.DAT", size), 0);
  EXPECT_EQ(size, 3u << 20);
  EXPECT_EQ(CopyFile("E:\\BIG\\BIG.DAT", "C:\\BIG.DAT"), 100);
  EXPECT_FALSE(out.Exists("BIG.DAT"));
  TextFile file;
  ASSERT_EQ(file.OpenRead("E:\\BIG\\BIG.DAT"), 0);
  try {
    while (!file.AtEnd()) {
      std::string line;
      file.ReadLine(line);
    }
    ADD_FAILURE() << "the read past the end of the image did not fail";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 100);
  }
  // The directories, at the start of the image, answer as ever.
  EXPECT_EQ(SearchNames("E:\\FILES\\*.*", 0x30),
            (std::vector<std::string>{"GAMES", "README", "UTIL"}));
}

TEST_F(ImageDriveTest, ASwappedImageIsReadAnew) {
  DriveMapping e('E', image_);
  std::uint64_t size = 0;
  ASSERT_EQ(GetFileSize("E:\\FILES\\README", size), 0);
  EXPECT_EQ(size, 9u);
  TextFile held;  // a file open on the old disc reads on from it
  ASSERT_EQ(held.OpenRead("E:\\LISTS\\GAMES.LST"), 0);

  ScratchDirectory second;
  second.Write("files/readme", "the second disc\r\n");
  const std::string next = work_ / "next.iso";
  ASSERT_TRUE(test::MakeIsoImage(second.Path(), next));
  ASSERT_EQ(std::rename(next.c_str(), image_.c_str()), 0);
  ASSERT_EQ(GetFileSize("E:\\FILES\\README", size), 0);
  EXPECT_EQ(size, 17u);
  EXPECT_EQ(GetFileSize("E:\\LISTS\\GAMES.LST", size), 3);
  std::string line;
  ASSERT_TRUE(held.ReadLine(line));
  EXPECT_EQ(line, "GAME.ZIP 13 01-02-95 A game");
}

TEST_F(ImageDriveTest, AVariableThatChangesBetweenCallsIsFollowed) {
  DriveMapping e('E', image_);
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileSize("E:\\FILES\\README", size), 0);
  setenv("TARNO_DRIVE_E", (tree_.Path() + "/files").c_str(), 1);
  EXPECT_EQ(GetFileSize("E:\\README", size), 0);
  EXPECT_EQ(GetFileSize("E:\\FILES\\README", size), 3);
  setenv("TARNO_DRIVE_E", image_.c_str(), 1);
  EXPECT_EQ(GetFileSize("E:\\FILES\\README", size), 0);
}

}  // namespace
}  // namespace tarno
