// SPDX-License-Identifier: MIT
#include "common/dos/directory_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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
  ASSERT_TRUE(watch->Watch({dir / "REQ", dir / "CTL"}, {}));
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

// With names to watch for, only they arrive: a node that renames junk beside its
// requests a hundred times a second wakes nobody.
TEST(DirectoryWatchTest, OnlyTheNamesWatchedForArrive) {
  ScratchDirectory dir;
  dir.MakeDirectory("REQ");
  const auto watch = MakeDirectoryWatch();
  ASSERT_TRUE(watch->Watch({dir / "REQ"}, {"LAN?????.REQ", "SERVER.SVY"}));
  dir.Write("REQ/JUNK.A", "");
  fs::rename(dir / "REQ/JUNK.A", dir / "REQ/JUNK.B");
  dir.Write("REQ/LAN00001.TMP", "COPY A B\r\n");
  EXPECT_FALSE(watch->TakeArrival());
  fs::rename(dir / "REQ/LAN00001.TMP", dir / "REQ/lan00001.req");
  EXPECT_TRUE(watch->TakeArrival()) << "any letter case";
  dir.Write("REQ/server.svy", "KILL\r\n");
  EXPECT_TRUE(watch->TakeArrival());
}

TEST(DirectoryWatchTest, NothingToWatchFailsQuietly) {
  ScratchDirectory dir;
  const auto watch = MakeDirectoryWatch();
  EXPECT_FALSE(watch->Watch({dir / "MISSING"}, {}));
  EXPECT_FALSE(watch->Active());
  EXPECT_EQ(watch->WaitDescriptor(), -1);
  EXPECT_FALSE(watch->TakeArrival());
  // A directory that goes away is reported, so the watcher looks again.
  dir.MakeDirectory("REQ");
  ASSERT_TRUE(watch->Watch({dir / "REQ"}, {}));
  fs::remove(dir / "REQ");
  EXPECT_TRUE(watch->TakeArrival());
  EXPECT_FALSE(watch->Active());
}

}  // namespace
}  // namespace tarno
