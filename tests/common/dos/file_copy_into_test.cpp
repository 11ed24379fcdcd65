// SPDX-License-Identifier: MIT
#include "common/dos/file_copy_into.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/dos/create_new_file.h"
#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

// The new file made for a copy, open for writing.
int MakeTarget(const ScratchDirectory& dir, const std::string& name) {
  FileIdentity identity;
  int fd = -1;
  EXPECT_EQ(CreateNewFileOpen(dir / name, identity, fd), dos_error::kNone);
  return fd;
}

TEST(CopyFileInto, WritesIntoTheOpenFileWhateverStandsUnderItsNameNow) {
  ScratchDirectory dir;
  dir.Write("SOURCE.ZIP", "the bytes");
  const struct timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "SOURCE.ZIP").c_str(), old_times, 0), 0);
  dir.Write("VICTIM", "victim");
  const int fd = MakeTarget(dir, "NEW.TMP");
  // Another program swaps the name for a link to its victim.
  fs::remove(dir / "NEW.TMP");
  fs::create_symlink(dir / "VICTIM", dir / "NEW.TMP");
  EXPECT_EQ(CopyFileInto(dir / "SOURCE.ZIP", fd, {}), dos_error::kNone);
  struct stat st, source;
  ASSERT_EQ(fstat(fd, &st), 0);
  ASSERT_EQ(stat((dir / "SOURCE.ZIP").c_str(), &source), 0);
  EXPECT_EQ(st.st_size, 9);
  EXPECT_EQ(st.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(CloseNewFile(fd), dos_error::kNone);
  EXPECT_EQ(dir.Read("VICTIM"), "victim");
}

TEST(CopyFileInto, RefusesWhatIsNoFileAndStopsWhenCalledOff) {
  ScratchDirectory dir;
  dir.MakeDirectory("ADIR");
  dir.Write("BIG", "");
  fs::resize_file(dir / "BIG", std::uintmax_t(64) << 20);
  const int fd = MakeTarget(dir, "NEW.TMP");
  EXPECT_EQ(CopyFileInto(dir / "ADIR", fd, {}), dos_error::kAccessDenied);
  EXPECT_EQ(CopyFileInto("/dev/zero", fd, {}), dos_error::kAccessDenied);
  EXPECT_EQ(CopyFileInto(dir / "MISSING", fd, {}), dos_error::kFileNotFound);
  // Onto itself: nothing to read from an empty file that is being written.
  EXPECT_EQ(CopyFileInto(dir / "NEW.TMP", fd, {}), dos_error::kAccessDenied);
  int asked = 0;
  EXPECT_EQ(CopyFileInto(dir / "BIG", fd, [&] { return ++asked > 2; }), kCopyCancelled);
  EXPECT_EQ(asked, 3);
  // Two pieces went in before the stop: not the whole file.
  EXPECT_LT(fs::file_size(dir / "NEW.TMP"), std::uintmax_t(64) << 20);
  EXPECT_EQ(CloseNewFile(fd), dos_error::kNone);
}

TEST(WriteNewFile, NeverWritesThroughWhatStandsThere) {
  ScratchDirectory dir;
  dir.Write("VICTIM", "victim");
  fs::create_symlink(dir / "VICTIM", dir / "NOTE");
  fs::create_symlink(dir / "ABSENT", dir / "DANGLING");
  EXPECT_EQ(WriteNewFile(dir / "NOTE", "note\r\n"), dos_error::kFileExists);
  EXPECT_EQ(WriteNewFile(dir / "DANGLING", "note\r\n"), dos_error::kFileExists);
  EXPECT_EQ(dir.Read("VICTIM"), "victim");
  EXPECT_FALSE(fs::exists(dir / "ABSENT"));
  EXPECT_EQ(WriteNewFile(dir / "FRESH", "note\r\n"), dos_error::kNone);
  EXPECT_EQ(dir.Read("FRESH"), "note\r\n");
  EXPECT_TRUE(OwnedByThisUser(dir / "FRESH"));
}

}  // namespace
}  // namespace tarno
