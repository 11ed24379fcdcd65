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
  // Data, not a hole: a hole is copied as a hole, at once.
  dir.Write("BIG", std::string(std::size_t(64) << 20, 'x'));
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

// A source that its owner keeps growing ended the copy only when the copy caught up
// with the writer, which need never happen; its holes were written out as zeros. The
// copy takes the file as far as it reached when the copy began, holes as holes.
TEST(CopyFileInto, TakesTheSourceAsItWasAtTheStartAndKeepsItsHoles) {
  ScratchDirectory dir;
  dir.Write("GROWS", "");
  const std::uintmax_t size = std::uintmax_t(1) << 30;
  fs::resize_file(dir / "GROWS", size);
  {
    const int fd = open((dir / "GROWS").c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "data", 4, 12345), 4);
    close(fd);
  }
  const int fd = MakeTarget(dir, "NEW.TMP");
  bool grown = false;
  const auto grow = [&] {
    if (!grown) {
      grown = true;
      const int writer = open((dir / "GROWS").c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(write(writer, "more", 4), 4);
      close(writer);
    }
    return false;
  };
  EXPECT_EQ(CopyFileInto(dir / "GROWS", fd, grow), dos_error::kNone);
  EXPECT_EQ(CloseNewFile(fd), dos_error::kNone);
  EXPECT_TRUE(grown);
  struct stat st;
  ASSERT_EQ(stat((dir / "NEW.TMP").c_str(), &st), 0);
  EXPECT_EQ(std::uintmax_t(st.st_size), size);
  EXPECT_LT(st.st_blocks, 1024) << "the hole was written out";
  char bytes[12] = {};
  const int copy = open((dir / "NEW.TMP").c_str(), O_RDONLY);
  EXPECT_EQ(pread(copy, bytes, sizeof bytes, 12340), 12);
  close(copy);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string("\0\0\0\0\0data\0\0\0", 12));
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
