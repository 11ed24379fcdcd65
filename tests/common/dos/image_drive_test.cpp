// SPDX-License-Identifier: MIT
// CD-ROM images as drives: the same services as a host tree, read-only, with clear
// faults and a swap of the disc seen at the next call.

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_services.h"
#include "common/dos/image_back_end.h"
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
    if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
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

// An image made from a tree the usual Linux ways: a name that is not among the ISO
// 9660 names ("3_DIM.MWB", "AZTEC_C") is found by its Joliet or Rock Ridge name, in any
// letter case, and read under its ISO 9660 name; a walk shows only those. Without
// either tree of names only the ISO 9660 names are there.
TEST_F(ImageDriveTest, ANameNotAmongTheIsoNamesIsFoundByItsJolietOrRockRidgeName) {
  tree_.Write("files/3-dim.mwb", "three dimensions");
  tree_.Write("files/A long name.text", "long");
  tree_.Write("files/aztec-c/prog-1.com", "program");
  tree_.Write("files/aztec-c/empty.txt", "");
  tree_.Write("files/z3-33/empty.txt", "");  // directories that only their names tell apart
  tree_.Write("files/a-r/empty.txt", "");
  // A Rock Ridge name too long for its record goes on in a continuation area.
  const std::string longest = std::string(180, 'x') + ".txt";
  tree_.Write("files/" + longest, "x");
  struct Kind {
    const char* options;
    bool otherNames;  // the names are found
    bool rockRidge;
    std::string dim;  // the ISO 9660 name of 3-dim.mwb
  };
  const Kind kinds[] = {
      {"", true, true, "3_DIM.MWB"},                    // Rock Ridge, xorriso's default
      {"-J -R", true, true, "3_DIM.MWB"},               // both
      {"--norock -J", true, false, "3_DIM.MWB"},        // Joliet alone
      {"-relaxed-filenames", true, true, "3-DIM.MWB"},  // the ISO 9660 names keep the "-"
      {"--norock", false, false, "3_DIM.MWB"},          // ISO 9660 names alone
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.options);
    const std::string image = work_ / "names.iso";
    std::filesystem::remove(image);
    ASSERT_TRUE(test::MakeIsoImage(tree_.Path(), image, kind.options));
    DriveMapping e('E', image);
    const std::vector<std::string> names = SearchNames("E:\\FILES\\*.*", 0x10 | 0x20);
    for (const std::string& name : names) {
      EXPECT_LE(name.size(), 12u) << name;  // level 1: 8.3 names only
      for (char c : name) EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), kind.dim), 1);
    EXPECT_EQ(names.size(), 9u);

    const int found = kind.otherNames ? 0 : 2;
    std::uint64_t size = 0;
    EXPECT_EQ(GetFileSize("E:\\FILES\\3-DIM.MWB", size), kind.dim == "3-DIM.MWB" ? 0 : found);
    EXPECT_EQ(GetFileSize("e:\\files\\a long name.TEXT", size), found);
    if (kind.otherNames) {
      EXPECT_EQ(size, 4u);
    }
    EXPECT_EQ(GetFileSize("E:\\FILES\\AZTEC-C\\PROG-1.COM", size), kind.otherNames ? 0 : 3);
    EXPECT_EQ(GetFileSize("E:\\FILES\\Z3-33\\EMPTY.TXT", size), kind.otherNames ? 0 : 3);
    EXPECT_EQ(GetFileSize("E:\\FILES\\NOWHERE.TXT", size), 2);
    EXPECT_EQ(GetFileSize("E:\\FILES\\" + longest, size), kind.rockRidge ? 0 : 2);
    // A search for the name finds the file under its ISO 9660 name.
    EXPECT_EQ(SearchNames("E:\\FILES\\3-dim.mwb", 0x20), kind.otherNames || kind.dim == "3-DIM.MWB"
                                                             ? std::vector<std::string>{kind.dim}
                                                             : std::vector<std::string>{});
    if (!kind.otherNames) continue;
    TextFile text;
    ASSERT_EQ(text.OpenRead("E:\\FILES\\AZTEC-C\\PROG-1.COM"), 0);
    std::string line;
    EXPECT_TRUE(text.ReadLine(line));
    EXPECT_EQ(line, "program");
    text.Close();

    // A directory read once answers the same, and tells which names found the file.
    DirectorySnapshot files, aztec;
    ASSERT_EQ(files.Read("E:\\FILES\\", 0x20), 0);
    bool by_other_name = false;
    const SurveyedEntry* dim = files.Find("3-Dim.Mwb", &by_other_name);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->name, kind.dim);
    EXPECT_EQ(by_other_name, kind.dim != "3-DIM.MWB");
    EXPECT_FALSE(files.ReachedByOtherName());
    ASSERT_EQ(aztec.Read("E:\\FILES\\AZTEC-C\\", 0x20), 0);
    EXPECT_TRUE(aztec.ReachedByOtherName() || kind.dim == "3-DIM.MWB");
    EXPECT_NE(aztec.Find("PROG-1.COM", &by_other_name), nullptr);
  }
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

// Reads a text file of the image to its end: 0, or the number of the run-time error.
int ReadToEnd(const std::string& path) {
  TextFile file;
  if (const int error = file.OpenRead(path); error != 0) return error;
  try {
    std::string line;
    while (file.ReadLine(line)) {
    }
  } catch (const RunTimeError& error) {
    return error.Number();
  }
  return 0;
}

// Records whose extent runs past the image's end, also where its sector count nears
// 2^32 and a count of 32 bits wraps to nothing: every read fails at once, never loops.
TEST_F(ImageDriveTest, AnExtentPastTheImageEndIsAReadError) {
  struct Case {
    const char* what;
    std::uint32_t lsn;  // 0: the record's own
    std::uint32_t size;
  } cases[] = {
      {"size 0xFFFFF801", 0, 0xFFFFF801u},     {"size 0xFFFFFFFF", 0, 0xFFFFFFFFu},
      {"size one sector past the end", 0, 0},  {"sector past the end", 0x00100000u, 13},
      {"last sector number", 0xFFFFFFFFu, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = work_ / "bad.iso";
    std::filesystem::copy_file(image_, image, std::filesystem::copy_options::overwrite_existing);
    const test::IsoRecords records(image);
    const off_t record = records.Find("GAME.ZIP;1");
    ASSERT_GE(record, 0);
    std::uint32_t size = c.size;
    if (size == 0) {  // from the record's sector to one sector past the image's end
      size = static_cast<std::uint32_t>(std::filesystem::file_size(image)) -
             records.Lsn(record) * test::IsoRecords::kSector + 1;
    }
    if (c.lsn != 0) records.SetLsn(record, c.lsn);
    records.SetSize(record, size);
    DosDrives drives;  // the disc read anew
    DosDrivesScope scope(drives);
    DriveMapping e('E', image);
    ScratchDirectory out;
    DriveMapping cdrive('C', out.Path());
    std::uint64_t claimed = 0;
    ASSERT_EQ(GetFileSize("E:\\FILES\\GAMES\\GAME.ZIP", claimed), 0);
    EXPECT_EQ(claimed, size);
    EXPECT_EQ(CopyFile("E:\\FILES\\GAMES\\GAME.ZIP", "C:\\GAME.ZIP"), 100);
    EXPECT_FALSE(out.Exists("GAME.ZIP"));
    EXPECT_EQ(ReadToEnd("E:\\FILES\\GAMES\\GAME.ZIP"), 100);
    EXPECT_EQ(ReadToEnd("E:\\FILES\\README"), 0);  // the rest of the disc reads on
  }
}

// A file of several extents has one record for each, the first ones flagged "more
// extents": it reads as one file, every extent in turn, or not at all when the
// records of its later extents are missing.
TEST_F(ImageDriveTest, AFileOfSeveralExtentsReadsWholeOrNotAtAll) {
  ScratchDirectory tree;
  tree.Write("A.DAT", std::string(3000, 'a'));
  tree.Write("B.DAT", std::string(2500, 'b'));
  tree.Write("C.DAT", std::string(100, 'c'));
  const std::string clean = work_ / "three.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree.Path(), clean));
  struct Case {
    const char* what;
    std::vector<const char*> flagged;                          // records given "more extents"
    std::vector<std::pair<const char*, const char*>> renamed;  // record, new identifier
    int error;                                                 // of the read of A.DAT
    std::string bytes;                                         // A.DAT when it reads
    std::vector<std::string> names;                            // in the root
  } cases[] = {
      {"two extents",
       {"A.DAT;1"},
       {{"B.DAT;1", "A.DAT;1"}},
       0,
       std::string(3000, 'a') + std::string(2500, 'b'),
       {"A.DAT", "C.DAT"}},
      {"three extents",
       {"A.DAT;1", "B.DAT;1"},
       {{"B.DAT;1", "A.DAT;1"}, {"C.DAT;1", "A.DAT;1"}},
       0,
       std::string(3000, 'a') + std::string(2500, 'b') + std::string(100, 'c'),
       {"A.DAT"}},
      {"next record of another name", {"A.DAT;1"}, {}, 100, "", {"A.DAT", "B.DAT", "C.DAT"}},
      {"last record of the directory flagged",
       {"C.DAT;1"},
       {},
       0,
       std::string(3000, 'a'),
       {"A.DAT", "B.DAT", "C.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string image = work_ / "multi.iso";
    std::filesystem::copy_file(clean, image, std::filesystem::copy_options::overwrite_existing);
    {
      const test::IsoRecords records(image);
      for (const char* name : c.flagged) {
        const off_t record = records.Find(name);
        ASSERT_GE(record, 0) << name;
        records.SetFlags(record, records.Flags(record) | 0x80);
      }
      for (const auto& [name, to] : c.renamed) {
        const off_t record = records.Find(name);
        ASSERT_GE(record, 0) << name;
        records.Rename(record, to);
      }
    }
    DosDrives drives;
    DosDrivesScope scope(drives);
    DriveMapping e('E', image);
    ScratchDirectory out;
    DriveMapping cdrive('C', out.Path());
    EXPECT_EQ(SearchNames("E:\\*.*", 0x20), c.names);
    EXPECT_EQ(CopyFile("E:\\A.DAT", "C:\\A.DAT"), c.error);
    if (c.error == 0) {
      EXPECT_EQ(out.Read("A.DAT"), c.bytes);
      std::uint64_t size = 0;
      ASSERT_EQ(GetFileSize("E:\\A.DAT", size), 0);
      EXPECT_EQ(size, c.bytes.size());
    } else {
      EXPECT_FALSE(out.Exists("A.DAT"));
      EXPECT_EQ(ReadToEnd("E:\\A.DAT"), c.error);
    }
    // C.DAT of the last case is flagged with no record after it: not read at all.
    if (c.names.size() == 3 && c.flagged[0] == std::string("C.DAT;1")) {
      EXPECT_EQ(CopyFile("E:\\C.DAT", "C:\\C.DAT"), 100);
    }
  }
}

// The disc of the 4,701,000,007-byte file: an extent of 0xFFFFF800 bytes and one of
// the rest, in a sparse image. Every byte is read, at the right place, past 4 GiB.
// On a tmpfs, where the holes of a sparse file read in a fraction of a second.
TEST_F(ImageDriveTest, AFileOfSeveralExtentsPastFourGibibytesReadsWhole) {
  struct statfs fs {};
  if (statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "needs a tmpfs at /dev/shm";
  }
  const ScratchDirectory shm("/dev/shm");
  ScratchDirectory tree;
  tree.Write("A.DAT", std::string(3000, 'a'));
  tree.Write("B.DAT", std::string(2500, 'b'));
  const std::string image = shm / "huge.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree.Path(), image));
  constexpr std::uint64_t kSector = test::IsoRecords::kSector;
  constexpr std::uint32_t kFirst = 0xFFFFF800u;
  constexpr std::uint64_t kWhole = 4701000007u;
  constexpr auto kSecond = static_cast<std::uint32_t>(kWhole - kFirst);
  const std::uint64_t first_lsn = std::filesystem::file_size(image) / kSector;
  const std::uint64_t second_lsn = first_lsn + kFirst / kSector + 3;  // not right after
  {
    const test::IsoRecords records(image);
    const off_t a = records.Find("A.DAT;1");
    const off_t b = records.Find("B.DAT;1");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    records.SetFlags(a, 0x80);
    records.SetLsn(a, static_cast<std::uint32_t>(first_lsn));
    records.SetSize(a, kFirst);
    records.Rename(b, "A.DAT;1");
    records.SetLsn(b, static_cast<std::uint32_t>(second_lsn));
    records.SetSize(b, kSecond);
    records.Put(static_cast<off_t>(first_lsn * kSector), "FIRST");
    records.Put(static_cast<off_t>(first_lsn * kSector + kFirst - 4), "END1");
    records.Put(static_cast<off_t>(second_lsn * kSector), "TWO!");
    records.Put(static_cast<off_t>(second_lsn * kSector + kSecond - 4), "LAST");
    records.Resize(static_cast<off_t>((second_lsn + kSecond / kSector + 1) * kSector));
  }
  DriveMapping e('E', image);
  std::uint64_t size = 0;
  ASSERT_EQ(GetFileSize("E:\\A.DAT", size), 0);
  EXPECT_EQ(size, kWhole);

  std::shared_ptr<ImageBackEnd> disc;
  std::string problem;
  ASSERT_EQ(ImageBackEnd::Open(image, disc, problem), 0) << problem;
  std::unique_ptr<FileReader> reader;
  ASSERT_EQ(disc->OpenRead("/A.DAT", reader), 0);
  const std::pair<std::uint64_t, std::string> marks[] = {
      {0, "FIRST"}, {kFirst - 4, "END1"}, {kFirst, "TWO!"}, {kWhole - 4, "LAST"}};
  std::vector<char> buffer(8u << 20);
  std::uint64_t at = 0;
  std::string seen[4];
  for (;;) {
    std::size_t got = 0;
    ASSERT_EQ(reader->Read(buffer.data(), buffer.size() - 1000, got), 0) << "at " << at;
    if (got == 0) break;
    for (std::size_t m = 0; m < 4; ++m) {
      const auto& [offset, text] = marks[m];
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (offset + i >= at && offset + i < at + got) seen[m].push_back(buffer[offset + i - at]);
      }
    }
    at += got;
  }
  EXPECT_EQ(at, kWhole);
  for (std::size_t m = 0; m < 4; ++m) EXPECT_EQ(seen[m], marks[m].second);
}

// The conversion reads its source listing line by line between reads of the archives
// and directories of the same disc: two files of one image read in turn each get their
// own bytes.
TEST_F(ImageDriveTest, TwoFilesOfOneImageReadInTurn) {
  ScratchDirectory tree;
  std::string first, second;
  for (int n = 0; n < 40000; ++n) {
    first += "FIRST" + std::to_string(n) + "\r\n";
    second += "second" + std::to_string(n * 7) + "\r\n";
  }
  tree.Write("FIRST.LST", first);
  tree.Write("SECOND.LST", second);
  const std::string image = work_ / "two.iso";
  ASSERT_TRUE(test::MakeIsoImage(tree.Path(), image));
  DriveMapping e('E', image);
  TextFile files[2];
  ASSERT_EQ(files[0].OpenRead("E:\\FIRST.LST"), 0);
  ASSERT_EQ(files[1].OpenRead("E:\\SECOND.LST"), 0);
  std::string read[2];
  std::string line;
  for (bool more = true; more;) {
    more = false;
    for (int which = 0; which < 2; ++which) {
      if (files[which].ReadLine(line)) {
        read[which] += line + "\r\n";
        more = true;
      }
    }
  }
  // Compared whole, not shown: the texts are hundreds of kilobytes.
  EXPECT_TRUE(read[0] == first);
  EXPECT_TRUE(read[1] == second);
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
