// SPDX-License-Identifier: MIT
#include "common/dos/directory_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "common/dos/directory_lock.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(DirectoryWatchTest, AFileRenamedInOrWrittenIsAnArrivalAndNothingElseIs) {
  ScratchDirectory dir;
  dir.MakeDirectory("REQ");
  dir.MakeDirectory("CTL");
  const auto watch = MakeDirectoryWatch();
  ASSERT_TRUE(watch->Watch({dir / "REQ", dir / "CTL"}));
  EXPECT_TRUE(watch->Active());
  EXPECT_FALSE(watch->TakeArrival());
  EXPECT_FALSE(Readable(watch->WaitDescriptor()));

  // A node writes elsewhere and renames into the request directory.
  dir.Write("NEW.TMP", "COPY A B\r\n");
  fs::rename(dir / "NEW.TMP", dir / "REQ/LAN00001.REQ");
  EXPECT_TRUE(Readable(watch->WaitDescriptor()));
  EXPECT_TRUE(watch->TakeArrival());
  EXPECT_FALSE(watch->TakeArrival()) << "taken once";
  // A file written and closed in the second directory.
  dir.Write("CTL/TARNO.SVY", "READ\r\n");
  EXPECT_TRUE(watch->TakeArrival());
  // A deletion is no arrival.
  fs::remove(dir / "REQ/LAN00001.REQ");
  EXPECT_FALSE(watch->TakeArrival());
}

TEST(DirectoryWatchTest, NothingToWatchFailsQuietly) {
  ScratchDirectory dir;
  const auto watch = MakeDirectoryWatch();
  EXPECT_FALSE(watch->Watch({dir / "MISSING"}));
  EXPECT_FALSE(watch->Active());
  EXPECT_EQ(watch->WaitDescriptor(), -1);
  EXPECT_FALSE(watch->TakeArrival());
  // A directory that goes away is reported, so the watcher looks again.
  dir.MakeDirectory("REQ");
  ASSERT_TRUE(watch->Watch({dir / "REQ"}));
  fs::remove(dir / "REQ");
  EXPECT_TRUE(watch->TakeArrival());
  EXPECT_FALSE(watch->Active());
}

TEST(DirectoryLockTest, OneHolderAtATimeAndFreeAgainWhenReleased) {
  ScratchDirectory dir;
  dir.MakeDirectory("REQ");
  DirectoryLock first, second;
  EXPECT_EQ(first.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kLocked);
  EXPECT_EQ(first.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kLocked)
      << "taken again by its holder";
  EXPECT_EQ(second.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kHeldElsewhere);
  EXPECT_EQ(second.Acquire(dir / "MISSING", "THE.LCK"), DirectoryLock::Result::kUnavailable);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kLocked);
}

// Anyone who can list the directory can lock it, or put a file under the lock's name:
// neither passes for a holder, nor keeps the lock from being taken.
TEST(DirectoryLockTest, NoOtherProgramsLockOrFileUnderItsNameKeepsItOut) {
  ScratchDirectory dir;
  dir.MakeDirectory("REQ");
  const int on_directory = open((dir / "REQ").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(on_directory, 0);
  ASSERT_EQ(flock(on_directory, LOCK_EX | LOCK_NB), 0);
  dir.Write("ELSEWHERE", "a node's\r\n");
  struct Squat {
    const char* what;
    std::function<void()> plant;
  };
  const std::vector<Squat> squats = {
      {"a link", [&] { fs::create_symlink(dir / "ELSEWHERE", dir / "REQ/THE.LCK"); }},
      {"a directory", [&] { fs::create_directory(dir / "REQ/THE.LCK"); }},
      {"a file others may read", [&] { dir.Write("REQ/THE.LCK", ""); }},
      {"a second name of a file",
       [&] { fs::create_hard_link(dir / "ELSEWHERE", dir / "REQ/THE.LCK"); }},
  };
  for (const Squat& squat : squats) {
    SCOPED_TRACE(squat.what);
    squat.plant();
    DirectoryLock lock;
    EXPECT_EQ(lock.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kLocked);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "REQ/THE.LCK").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(st.st_nlink, 1u);
    DirectoryLock second;
    EXPECT_EQ(second.Acquire(dir / "REQ", "THE.LCK"), DirectoryLock::Result::kHeldElsewhere);
    lock.Release();
    fs::remove_all(dir / "REQ/THE.LCK");
  }
  EXPECT_EQ(dir.Read("ELSEWHERE"), "a node's\r\n");
  close(on_directory);
}

}  // namespace
}  // namespace tarno
