// SPDX-License-Identifier: MIT
#include "common/dos/create_new_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/dos/file_kind.h"
#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

TEST(CreateNewFile, MakesANewFileAndNeverOpensWhatStandsThere) {
  ScratchDirectory dir;
  dir.Write("FILE.TMP", "kept");
  dir.Write("lower.tmp", "kept too");
  dir.MakeDirectory("DIR.TMP");
  // An open that creates and follows links would make NOWHERE through this one; the check after
  // the loop shows that it did not.
  fs::create_symlink(dir / "NOWHERE", dir / "LINK.TMP");
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"FILE.TMP", dos_error::kFileExists},
                        Case{"LOWER.TMP", dos_error::kFileExists},  // found in another case
                        Case{"DIR.TMP", dos_error::kFileExists},
                        Case{"LINK.TMP", dos_error::kFileExists},  // a dangling link
                        Case{"MISSING/NEW.TMP", dos_error::kPathNotFound}}) {
    SCOPED_TRACE(c.name);
    FileIdentity identity;
    EXPECT_EQ(CreateNewFile(dir / c.name, identity), c.error);
    EXPECT_FALSE(identity.known);
  }
  EXPECT_EQ(dir.Read("FILE.TMP"), "kept");
  EXPECT_EQ(dir.Read("lower.tmp"), "kept too");
  EXPECT_FALSE(fs::exists(dir / "NOWHERE"));

  FileIdentity made, now;
  ASSERT_EQ(CreateNewFile(dir / "NEW.TMP", made), dos_error::kNone);
  EXPECT_EQ(fs::file_size(dir / "NEW.TMP"), 0u);
  ASSERT_EQ(OrdinaryFileIdentity(dir / "NEW.TMP", now), dos_error::kNone);
  EXPECT_EQ(now, made);
  // Replaced by another file of the same name: no longer the one that was made.
  dir.Write("OTHER", "someone else's");
  // The rename puts OTHER's file under the name NEW.TMP. OTHER was written while the made file
  // still existed, so the two cannot share an inode number.
  fs::rename(dir / "OTHER", dir / "NEW.TMP");
  ASSERT_EQ(OrdinaryFileIdentity(dir / "NEW.TMP", now), dos_error::kNone);
  EXPECT_FALSE(now == made);
  EXPECT_EQ(OrdinaryFileIdentity(dir / "DIR.TMP", now), dos_error::kAccessDenied);
}

// Another program swaps the made file's name for a link after the last look at it:
// the link never gets the destination name, and it and what it points at are left
// alone.
TEST(CreateNewFile, TheRenameNamesTheMadeFileEvenWhenItsNameWasSwapped) {
  ScratchDirectory dir;
  dir.Write("OTHER/VICTIM.ZIP", "someone else's\r\n");
  dir.MakeDirectory("NODE");
  FileIdentity identity;
  int fd = -1;
  NewFileInDirectory made;
  ASSERT_EQ(CreateNewFileIn(dir / "NODE/X.TMP", identity, fd, made), dos_error::kNone);
  ASSERT_EQ(write(fd, "ours", 4), 4);
  ASSERT_EQ(CloseNewFile(fd), dos_error::kNone);
  fs::create_symlink(dir / "OTHER/VICTIM.ZIP", dir / "NODE/LINK");
  // rename moves the link itself, not what it points at, and takes the place of the made file's
  // entry, so X.TMP now leads to VICTIM.ZIP.
  fs::rename(dir / "NODE/LINK", dir / "NODE/X.TMP");

  // The descriptor is closed by now, so `made` is all the call is given to tell the made file from
  // what stands under X.TMP.
  EXPECT_EQ(RenameFileIn(made, "X.ZIP"), dos_error::kFileNotFound);
  // symlink_status looks at the entry itself, so even a dangling link under X.ZIP would be seen.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "NODE/X.ZIP")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "NODE/X.TMP")));
  EXPECT_EQ(dir.Read("OTHER/VICTIM.ZIP"), "someone else's\r\n");
  // The name the file was made under goes with the rename when nobody touched it.
  NewFileInDirectory again;
  ASSERT_EQ(CreateNewFileIn(dir / "NODE/Y.TMP", identity, fd, again), dos_error::kNone);
  ASSERT_EQ(CloseNewFile(fd), dos_error::kNone);
  ASSERT_EQ(RenameFileIn(again, "Y.ZIP"), dos_error::kNone);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "NODE/Y.TMP")));
  EXPECT_TRUE(fs::is_regular_file(dir / "NODE/Y.ZIP"));
  // An existing destination is kept, in any letter case.
  NewFileInDirectory third;
  ASSERT_EQ(CreateNewFileIn(dir / "NODE/Z.TMP", identity, fd, third), dos_error::kNone);
  ASSERT_EQ(CloseNewFile(fd), dos_error::kNone);
  // y.zip differs from the existing Y.ZIP only in case. The rename reports access denied here,
  // where CreateNewFile reports that the file exists.
  EXPECT_EQ(RenameFileIn(third, "y.zip"), dos_error::kAccessDenied);
}

// A file handed over in a shared directory (setgid) takes the directory's read and
// write bits; elsewhere it keeps the mode it was made with.
TEST(CreateNewFile, AFileHandedOverInASharedDirectoryTakesItsMode) {
  struct Case {
    mode_t directory;
    mode_t file;
  };
  // The mask can only be read by setting one, so it is set to 0 and put straight back. A mask of
  // 022 makes the expected mode 0644.
  const mode_t made_mode = 0666 & ~[] {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  // The file gets the directory's bits without execute or setgid: 02775 gives 0775 & 0666 = 0664.
  // Without setgid, 0770 and 0755 leave the file as made.
  for (const Case& c : {Case{02770, 0660}, Case{02775, 0664}, Case{02700, 0600},
                        Case{0770, made_mode}, Case{0755, made_mode}}) {
    SCOPED_TRACE(c.directory);
    ScratchDirectory dir;
    dir.MakeDirectory("NODE");
    ASSERT_EQ(chmod((dir / "NODE").c_str(), c.directory), 0);
    FileIdentity identity;
    int fd = -1;
    NewFileInDirectory made;
    ASSERT_EQ(CreateNewFileIn(dir / "NODE/X.TMP", identity, fd, made), dos_error::kNone);
    ASSERT_EQ(CloseNewFile(fd), dos_error::kNone);
    EXPECT_EQ(TakeSharedDirectoryMode(made), dos_error::kNone);
    ASSERT_EQ(RenameFileIn(made, "X.ZIP"), dos_error::kNone);
    struct stat st;
    ASSERT_EQ(stat((dir / "NODE/X.ZIP").c_str(), &st), 0);
    // The mask 07777 keeps setuid, setgid and sticky in the comparison, so a setgid bit passed on
    // to the file would fail here.
    EXPECT_EQ(st.st_mode & 07777, c.file);
  }
}

TEST(CreateNewFile, APathWithANulNamesNothing) {
  ScratchDirectory dir;
  dir.Write("VICTIM", "victim");
  FileIdentity identity;
  // The NUL is added as a counted string, since a literal would end at it. Read as a C string, the
  // path would name VICTIM, which exists.
  const std::string path = dir / "VICTIM" + std::string(1, '\0') + ".TMP";
  EXPECT_EQ(CreateNewFile(path, identity), dos_error::kPathNotFound);
  EXPECT_EQ(OrdinaryFileIdentity(path, identity), dos_error::kPathNotFound);
  EXPECT_EQ(HostPathOf(path), "");
  EXPECT_EQ(dir.Read("VICTIM"), "victim");
}

TEST(FileKind, TellsOrdinaryFilesFromEverythingElse) {
  ScratchDirectory dir;
  dir.Write("FILE", "x");
  dir.MakeDirectory("DIR");
  // A FIFO opened for reading waits for a writer, and there is none here: a look that did so would
  // hang the test.
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "ZERO");
  int error = 0;
  EXPECT_EQ(FileKindOf(dir / "FILE", error), FileKind::kRegular);
  EXPECT_EQ(FileKindOf(dir / "DIR", error), FileKind::kDirectory);
  EXPECT_EQ(FileKindOf(dir / "PIPE", error), FileKind::kFifo);
  // The link is followed: the kind is that of /dev/zero, not of the link.
  EXPECT_EQ(FileKindOf(dir / "ZERO", error), FileKind::kCharacterDevice);
  EXPECT_STREQ(DescribeFileKind(dir / "PIPE"), "a FIFO");
  EXPECT_STREQ(DescribeFileKind(dir / "ZERO"), "a device");
  EXPECT_EQ(FileKindOf(dir / "NONE", error), FileKind::kMissing);
  EXPECT_EQ(error, dos_error::kFileNotFound);
}

TEST(CutFile, TakesBackWhatWasWrittenAfterASize) {
  ScratchDirectory dir;
  // "whole line" and its CR LF are 12 bytes, so a cut at 12 takes away just the torn line.
  dir.Write("LOG", "whole line\r\ntorn li");
  ASSERT_EQ(CutFile(dir / "LOG", 12), dos_error::kNone);
  EXPECT_EQ(dir.Read("LOG"), "whole line\r\n");
}

}  // namespace
}  // namespace tarno
