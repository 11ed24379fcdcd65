// SPDX-License-Identifier: MIT
#include "common/dos/dos_path.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "common/dos/dos_directory.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::RunInChild;
using test::ScratchDirectory;

TEST(DosPathParts, DirectoryKeepsItsSeparatorAndTheNameFollowsIt) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
  };
  // Either slash separates, and the last one ends the directory part, so the two parts joined give
  // the path back. "C:/A\B/" ends in a separator and has an empty name.
  for (const Case& c : {Case{"C:\\NODE1\\ARCHIVE.ZIP", "C:\\NODE1\\", "ARCHIVE.ZIP"},
                        Case{"ARCHIVE.ZIP", "", "ARCHIVE.ZIP"}, Case{"C:/A\\B/", "C:/A\\B/", ""},
                        Case{"", "", ""}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPartOf(c.path), c.directory);
    EXPECT_EQ(NamePartOf(c.path), c.name);
  }
}

TEST(DriveRootTest, ReadsTheMappingAtEachCall) {
  // The mapping is an environment variable of the whole process, so one left from outside is
  // cleared first.
  unsetenv("TARNO_DRIVE_Q");
  EXPECT_EQ(DriveRoot('Q'), "");
  setenv("TARNO_DRIVE_Q", "/srv/cd//", 1);
  EXPECT_EQ(DriveRoot('q'), "/srv/cd");  // either case, trailing slashes dropped
  setenv("TARNO_DRIVE_Q", "", 1);
  EXPECT_EQ(DriveRoot('Q'), "");  // empty counts as unmapped
  unsetenv("TARNO_DRIVE_Q");
  EXPECT_EQ(DriveRoot('1'), "");
}

TEST(ResolveDosPathTest, UnmappedDriveIsPathNotFoundEverywhere) {
  unsetenv("TARNO_DRIVE_Q");
  EXPECT_EQ(ResolveDosPath("Q:\\FILE.TXT", PathUse::kExisting).error, 3);
  // Creating needs a directory that exists, so a drive with no root gives 3 (path not found) here
  // too, not 0.
  EXPECT_EQ(ResolveDosPath("Q:\\FILE.TXT", PathUse::kCreate).error, 3);
  EXPECT_EQ(ResolveDosPath("Q:", PathUse::kExisting).error, 3);

  TextFile file;
  EXPECT_EQ(file.OpenRead("Q:\\FILE.TXT"), 3);
  EXPECT_EQ(file.Create("Q:\\FILE.TXT"), 3);
  EXPECT_EQ(file.OpenAppend("Q:\\FILE.TXT"), 3);
  DirectorySearch search;
  EXPECT_EQ(search.FindFirst("Q:\\*.*", 32), 3);
  EXPECT_EQ(search.FindFirst("Q:*.*", 32), 3);
  std::uint8_t attributes;
  EXPECT_EQ(GetFileAttributes("Q:\\FILE.TXT", attributes), 3);
  std::uint32_t stamp;
  EXPECT_EQ(GetFileTime("Q:\\FILE.TXT", stamp), 3);
  EXPECT_EQ(DeleteFile("Q:\\FILE.TXT"), 3);
  EXPECT_EQ(RenameFile("Q:\\A.TXT", "Q:\\B.TXT"), 3);
  EXPECT_EQ(CopyFile("Q:\\A.TXT", "Q:\\B.TXT"), 3);
}

TEST(ResolveDosPathTest, FindsEveryComponentIgnoringCase) {
  ScratchDirectory dir;
  dir.Write("Files/Sub/Game.Zip", "zip");
  DriveMapping d('D', dir.Path());
  const std::string want = dir / "Files/Sub/Game.Zip";
  // Each spelling leads to the one file: trailing spaces are dropped from a component, doubled
  // separators count as one, ".." at the root stays there, and "D:FILES" with no separator starts
  // at the root of the drive.
  for (const char* path :
       {"D:\\FILES\\SUB\\GAME.ZIP", "d:/files/sub/game.zip", "D:\\Files\\Sub\\Game.Zip",
        "D:\\FILES\\SUB\\GAME.ZIP  ", "D:\\FILES  \\SUB\\GAME.ZIP", "D:\\FILES\\\\SUB\\GAME.ZIP",
        "D:\\FILES\\.\\..\\FILES\\SUB\\GAME.ZIP", "D:\\..\\FILES\\SUB\\GAME.ZIP",
        "D:FILES\\SUB\\GAME.ZIP"}) {
    HostPath host = ResolveDosPath(path, PathUse::kExisting);
    EXPECT_EQ(host.error, 0) << path;
    EXPECT_EQ(host.path, want) << path;
  }
  EXPECT_EQ(ResolveDosPath("D:", PathUse::kExisting).path, dir.Path());
  EXPECT_EQ(ResolveDosPath("D:\\", PathUse::kExisting).path, dir.Path());
}

TEST(ResolveDosPathTest, ExactMatchWinsElseFirstInByteOrder) {
  // The host must tell letter case apart, or these three writes would land in one file.
  ScratchDirectory dir;
  dir.Write("files.bbs", "lower");
  dir.Write("FILES.BBS", "upper");
  dir.Write("Files.bbs", "mixed");
  DriveMapping d('D', dir.Path());
  EXPECT_EQ(ResolveDosPath("D:\\files.bbs", PathUse::kExisting).path, dir / "files.bbs");
  EXPECT_EQ(ResolveDosPath("D:\\Files.bbs", PathUse::kExisting).path, dir / "Files.bbs");
  // No exact match: "FILES.BBS" < "Files.bbs" < "files.bbs" in byte order.
  EXPECT_EQ(ResolveDosPath("D:\\fILES.BBS", PathUse::kExisting).path, dir / "FILES.BBS");
}

TEST(ResolveDosPathTest, MissingFileIs2MissingDirectoryIs3) {
  ScratchDirectory dir;
  dir.Write("SUB/FILE.TXT", "x");
  DriveMapping d('D', dir.Path());
  struct Case {
    const char* path;
    PathUse use;
    int error;
  } cases[] = {
      {"D:\\SUB\\NONE.TXT", PathUse::kExisting, 2},
      {"D:\\NODIR\\FILE.TXT", PathUse::kExisting, 3},
      {"D:\\NODIR\\FILE.TXT", PathUse::kCreate, 3},
      {"D:\\SUB\\FILE.TXT\\X", PathUse::kExisting, 3},  // a file used as a directory
      {"D:\\SUB\\FILE.TXT\\", PathUse::kExisting, 3},   // a separator after a file
      {"D:\\SUB\\NEWDIR\\", PathUse::kCreate, 3},
      {"D:\\SUB\\NONE.TXT", PathUse::kCreate, 0},
      {"D:\\SUB\\", PathUse::kExisting, 0},
      {"", PathUse::kExisting, 2},
  };
  // A missing last component gives 2, one missing before it gives 3. kCreate turns the 2 into
  // success, since that name is about to be made, but a trailing separator asks for a directory
  // and stays 3.
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveDosPath(c.path, c.use).error, c.error) << '"' << c.path << '"';
  }
  // The drive is mapped but its directory does not exist; even the bare "E:" then gives 3.
  setenv("TARNO_DRIVE_E", (dir / "absent").c_str(), 1);
  EXPECT_EQ(ResolveDosPath("E:\\FILE.TXT", PathUse::kExisting).error, 3);
  EXPECT_EQ(ResolveDosPath("E:", PathUse::kExisting).error, 3);
  unsetenv("TARNO_DRIVE_E");
}

TEST(ResolveDosPathTest, CreateKeepsTheSpellingOrTheExistingEntry) {
  ScratchDirectory dir;
  dir.Write("out.lst", "old");
  DriveMapping d('D', dir.Path());
  EXPECT_EQ(ResolveDosPath("D:\\New.Txt", PathUse::kCreate).path, dir / "New.Txt");
  EXPECT_EQ(ResolveDosPath("D:\\OUT.LST", PathUse::kCreate).path, dir / "out.lst");

  TextFile file;
  // The create goes through the existing entry, so out.lst is rewritten; taking the typed spelling
  // would leave two files that differ only in case.
  ASSERT_EQ(file.Create("D:\\OUT.LST"), 0);
  file.WriteLine("new");
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(dir.Read("out.lst"), "new\r\n");
  EXPECT_FALSE(dir.Exists("OUT.LST"));
}

TEST(ResolveDosPathTest, HostAbsolutePathSurvivesUpperCasing) {
  ScratchDirectory dir;
  dir.Write("bbs/files.bbs", "x");
  std::string typed = dir / "bbs/files.bbs";
  // toupper needs a value that fits unsigned char; a negative char would be undefined. The
  // upper-cased path includes the scratch directory's own, so the look-up must ignore case in the
  // components above it too.
  std::transform(typed.begin(), typed.end(), typed.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  HostPath host = ResolveDosPath(typed, PathUse::kExisting);
  ASSERT_EQ(host.error, 0) << typed;
  EXPECT_EQ(host.path, dir / "bbs/files.bbs");
  std::replace(typed.begin(), typed.end(), '/', '\\');
  EXPECT_EQ(ResolveDosPath(typed, PathUse::kExisting).path, dir / "bbs/files.bbs");
}

TEST(ResolveDosPathTest, RelativePathsStartAtTheCurrentDirectory) {
  ScratchDirectory dir;
  dir.Write("Listing/Files.Bbs", "x");
  char previous[4096];
  // The current directory belongs to the whole process. The checks before it is put back are
  // EXPECTs, so a failed one does not leave later tests in a directory that is gone.
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir((dir / "Listing").c_str()), 0);
  // A relative path stays relative, with no "./" in front, and a leading ".." is kept as typed.
  EXPECT_EQ(ResolveDosPath("FILES.BBS", PathUse::kExisting).path, "Files.Bbs");
  EXPECT_EQ(ResolveDosPath("..\\LISTING\\FILES.BBS", PathUse::kExisting).path,
            "../Listing/Files.Bbs");
  EXPECT_EQ(ResolveDosPath(".", PathUse::kExisting).path, ".");
  ASSERT_EQ(chdir(previous), 0);
}

TEST(ResolveDosPathTest, CodePage437NamesRoundTripThroughTheHost) {
  ScratchDirectory dir;
  dir.Write("\xE6\x97\xA5.txt", "x");  // a character code page 437 lacks
  DriveMapping d('D', dir.Path());

  TextFile file;
  ASSERT_EQ(file.Create("D:\\CAF\x82.TXT"), 0);  // 0x82 is e acute
  ASSERT_EQ(file.Close(), 0);
  EXPECT_TRUE(dir.Exists("CAF\xC3\xA9.TXT"));  // stored as UTF-8

  DirectorySearch search;
  ASSERT_EQ(search.FindFirst("D:\\*.*", 32), 0);
  std::vector<std::string> names;
  // FindFirst already holds the first entry, so it is taken before FindNext is asked.
  do names.push_back(search.Current().name);
  while (search.FindNext() == 0);
  ASSERT_EQ(names, (std::vector<std::string>{"CAF\x82.TXT", "_.txt"}));
  // A name the search gave can always be opened again, in any ASCII case.
  EXPECT_EQ(file.OpenRead("D:\\caf\x82.txt"), 0);
  // The host file has no underscore in its name; the look-up has to compare with the name the
  // search shows.
  EXPECT_EQ(file.OpenRead("D:\\_.TXT"), 0);
  file.Close();
}

// A look-up that cannot read a directory says why, as the error table has it: no
// descriptor left is 4, a directory on the way that may not be searched is 5.
TEST(ResolveDosPathTest, LookupFailuresFollowTheErrorTable) {
  ScratchDirectory dir;
  dir.Write("FILES.BBS", "x");
  dir.Write("PRIV/SUB/FILE.TXT", "x");
  DriveMapping d('D', dir.Path());
  // The undefined-behaviour checker needs a descriptor the first time it meets a
  // class with virtual calls: the layer's classes are met here, before they run out
  // (in another directory, whose index the child then does not use).
  ScratchDirectory other;
  other.Write("OTHER.TXT", "x");
  std::uint64_t size = 0;
  ASSERT_EQ(GetFileSize(other / "other.txt", size), 0);
  // The child's lowered limit and used-up descriptors end with it, so later tests are not touched.
  // Its result tells which check failed, 99 meaning that the limit could not be set.
  const int no_descriptors = RunInChild([] {
    struct rlimit limit = {16, 16};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 99;
    // Copies of descriptor 0 fill the table until dup fails; from then on opening a directory
    // fails too.
    while (dup(0) >= 0) {
    }
    DirectorySearch search;
    TextFile file;
    if (ResolveDosPath("D:\\files.bbs", PathUse::kExisting).error != 4) return 1;
    if (search.FindFirst("D:\\*.*", 32) != 4) return 2;
    if (file.OpenRead("D:\\files.bbs") != 4) return 3;
    return 0;
  });
  EXPECT_EQ(no_descriptors, 0) << "case " << no_descriptors << " was not 4";

  // The dropped user has to get through the drive's root, as the refusal is to come from PRIV,
  // which has no permission bits.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "PRIV").c_str(), 0), 0);
  const int unsearchable = RunInChild(
      [] {
        DirectorySearch search;
        if (ResolveDosPath("D:\\PRIV\\SUB\\FILE.TXT", PathUse::kExisting).error != 5) return 1;
        // Whether SUB exists cannot be seen, so creating gives 5 rather than the 3 of a missing
        // directory.
        if (ResolveDosPath("D:\\PRIV\\SUB\\NEW.TXT", PathUse::kCreate).error != 5) return 2;
        if (search.FindFirst("D:\\PRIV\\SUB\\*.*", 32) != 5) return 3;
        return 0;
      },
      true);
  // Mode bits do not stop root, so the child runs as an ordinary user; where it cannot change to
  // one, the case proves nothing.
  if (unsearchable == test::kChildCannotDrop)
    GTEST_SKIP() << "needs root, to drop to an ordinary user";
  EXPECT_EQ(unsearchable, 0) << "case " << unsearchable << " was not 5";
}

TEST(ResolveDosPathTest, PathHoldingANulNamesNothingEverywhere) {
  // Cut at the NUL, "VICTIM\0.ZIP" would name the file VICTIM: a path is taken whole.
  ScratchDirectory dir;
  dir.Write("A.TXT", "x");
  DriveMapping d('D', dir.Path());
  using namespace std::string_view_literals;
  // The sv suffix keeps the literal's full length; a conversion from a char pointer would stop at
  // the NUL and leave "D:\A.TXT", a file that exists.
  const std::string_view path = "D:\\A.TXT\0\\..\\B"sv;
  EXPECT_EQ(ResolveDosPath(path, PathUse::kExisting).error, 3);
  EXPECT_EQ(ResolveDosPath("D:\\NEW\0.TXT"sv, PathUse::kCreate).error, 3);
  TextFile file;
  EXPECT_EQ(file.OpenRead(path), 3);
  EXPECT_EQ(file.Create("D:\\A.TXT\0.NEW"sv), 3);
  EXPECT_EQ(file.OpenAppend(path), 3);
  DirectorySearch search;
  EXPECT_EQ(search.FindFirst("D:\\A.TXT\0*.*"sv, 32), 3);
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileSize(path, size), 3);
  EXPECT_EQ(DeleteFile(path), 3);
  // Cut at the NUL, the new name would be A.TXT itself, so the rename and the copy below would
  // work on a file over itself.
  EXPECT_EQ(RenameFile("D:\\A.TXT", "D:\\A.TXT\0.ZIP"sv), 3);
  EXPECT_EQ(CopyFile("D:\\A.TXT", "D:\\A.TXT\0.ZIP"sv), 3);
  EXPECT_EQ(dir.Read("A.TXT"), "x");
  EXPECT_FALSE(dir.Exists("A.TXT.ZIP"));
}

}  // namespace
}  // namespace tarno
