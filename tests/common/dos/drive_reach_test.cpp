// SPDX-License-Identifier: MIT
// What a path on a drive may reach: nothing outside the tree the drive maps to, links
// on the way or not, checked on what was opened.
#include "common/dos/drive_reach.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/dos/file_copy_into.h"
#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::DriveMapping;
using test::ScratchDirectory;

TEST(DriveReach, OnlyAPathOnADriveHasADrive) {
  struct Case {
    const char* path;
    char letter;
  };
  for (const Case& c :
       {Case{"E:\\FILES\\A.ZIP", 'E'}, Case{"e:/a", 'E'}, Case{"C:\\", 'C'}, Case{"C:NAME", 'C'},
        Case{"C:", 'C'}, Case{"/etc/passwd", 0}, Case{"\\ETC\\PASSWD", 0}, Case{"FILES\\A.ZIP", 0},
        Case{"1:\\A", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DriveLetterOf(c.path), c.letter);
  }
}

// The drive maps to a directory reached through a link of the sysop's; inside it, a
// node's links: to a file within, to a directory within, and out of it three ways.
TEST(DriveReach, ALinkOutOfTheDrivesTreeIsOutside) {
  ScratchDirectory dir;
  dir.Write("tree/NODE/OWN.TXT", "the node's own");
  dir.Write("secret/SHADOW", "not for a node");
  dir.Write("tree-sibling/X", "beside the tree");
  fs::create_symlink(dir / "tree", dir / "root");
  fs::create_symlink("OWN.TXT", dir / "tree/NODE/SAME.TXT");
  fs::create_symlink(dir / "tree/NODE", dir / "tree/ALSO");
  fs::create_symlink(dir / "secret/SHADOW", dir / "tree/NODE/ABS.TXT");
  fs::create_symlink("../../secret/SHADOW", dir / "tree/NODE/REL.TXT");
  fs::create_symlink(dir / "tree-sibling", dir / "tree/NODE/SIB");
  DriveMapping c('C', dir / "root");
  struct Case {
    const char* path;
    int within;
  };
  for (const Case& k :
       {Case{"C:\\NODE\\OWN.TXT", 0}, Case{"C:\\NODE\\SAME.TXT", 0}, Case{"C:\\ALSO\\OWN.TXT", 0},
        Case{"C:\\ALSO\\", 0}, Case{"C:\\", 0}, Case{"C:\\NODE\\ABS.TXT", 5},
        Case{"C:\\NODE\\REL.TXT", 5}, Case{"C:\\NODE\\SIB\\X", 5}, Case{"C:\\NODE\\SIB\\", 5},
        Case{"C:\\NODE\\MISSING.TXT", 2}, Case{"D:\\X", 3}}) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(PathWithinDrive(k.path), k.within);
  }
  // The copy checks the file it opened.
  dir.Write("out.bin", "");
  const std::string host_secret = dir / "secret/SHADOW";
  for (const Case& k : {Case{"C:\\NODE\\SAME.TXT", 0}, Case{"C:\\NODE\\ABS.TXT", 5},
                        Case{"C:\\NODE\\REL.TXT", 5}, Case{host_secret.c_str(), 5}}) {
    SCOPED_TRACE(k.path);
    const int out = open((dir / "out.bin").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(out, 0);
    EXPECT_EQ(CopyFileInto(k.path, out, {}, true), k.within);
    close(out);
    EXPECT_EQ(dir.Read("out.bin"), k.within == 0 ? "the node's own" : "");
  }
  // Without the check, as the converter copies: links are followed.
  const int out = open((dir / "out.bin").c_str(), O_WRONLY | O_TRUNC);
  EXPECT_EQ(CopyFileInto("C:\\NODE\\ABS.TXT", out, {}), 0);
  close(out);
}

}  // namespace
}  // namespace tarno
