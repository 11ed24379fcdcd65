// SPDX-License-Identifier: MIT
#include "common/dos/create_new_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  fs::rename(dir / "OTHER", dir / "NEW.TMP");
  ASSERT_EQ(OrdinaryFileIdentity(dir / "NEW.TMP", now), dos_error::kNone);
  EXPECT_FALSE(now == made);
  EXPECT_EQ(OrdinaryFileIdentity(dir / "DIR.TMP", now), dos_error::kAccessDenied);
}

TEST(CreateNewFile, APathWithANulNamesNothing) {
  ScratchDirectory dir;
  dir.Write("VICTIM", "victim");
  FileIdentity identity;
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
  ASSERT_EQ(mkfifo((dir / "PIPE").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir / "ZERO");
  int error = 0;
  EXPECT_EQ(FileKindOf(dir / "FILE", error), FileKind::kRegular);
  EXPECT_EQ(FileKindOf(dir / "DIR", error), FileKind::kDirectory);
  EXPECT_EQ(FileKindOf(dir / "PIPE", error), FileKind::kFifo);
  EXPECT_EQ(FileKindOf(dir / "ZERO", error), FileKind::kCharacterDevice);
  EXPECT_STREQ(DescribeFileKind(dir / "PIPE"), "a FIFO");
  EXPECT_STREQ(DescribeFileKind(dir / "ZERO"), "a device");
  EXPECT_EQ(FileKindOf(dir / "NONE", error), FileKind::kMissing);
  EXPECT_EQ(error, dos_error::kFileNotFound);
}

TEST(CutFile, TakesBackWhatWasWrittenAfterASize) {
  ScratchDirectory dir;
  dir.Write("LOG", "whole line\r\ntorn li");
  ASSERT_EQ(CutFile(dir / "LOG", 12), dos_error::kNone);
  EXPECT_EQ(dir.Read("LOG"), "whole line\r\n");
}

}  // namespace
}  // namespace tarno
