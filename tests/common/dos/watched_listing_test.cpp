// SPDX-License-Identifier: MIT
#include "common/dos/watched_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

std::vector<std::string> Names(const std::vector<HeldDirectory::Entry>& entries) {
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const HeldDirectory::Entry& entry : entries)
    names.push_back(entry.hostName + (entry.kind == FileKind::kRegular ? "" : "/") +
                    (entry.kind == FileKind::kRegular && entry.links > 1 ? "+" : ""));
  return names;
}

// Each listing gives what a whole reading gives, while the directory is read whole only
// once: the names that change are looked at again, the thousands of others are not.
TEST(WatchedListingTest, EachListingIsTheWholeOneAndOnlyChangesAreLookedAt) {
  ScratchDirectory dir;
  for (int i = 0; i < 2000; ++i) dir.Write("REQ/JUNK" + std::to_string(i), "");
  dir.Write("REQ/LAN00001.REQ", "a");
  dir.Write("REQ/LAN00005.REQ", "e");
  fs::create_hard_link(dir / "REQ/LAN00005.REQ", dir / "REQ/OTHER5");
  HeldDirectory held;
  ASSERT_EQ(held.Open(dir / "REQ"), dos_error::kNone);
  WatchedListing listing("LAN?????.REQ");
  const auto expect_as_whole = [&](const char* after) {
    SCOPED_TRACE(after);
    std::vector<HeldDirectory::Entry> listed, whole;
    ASSERT_EQ(listing.List(held, listed), dos_error::kNone);
    ASSERT_EQ(held.List("LAN?????.REQ", whole), dos_error::kNone);
    EXPECT_EQ(Names(listed), Names(whole));
  };
  expect_as_whole("the first listing");
  dir.Write("REQ/LAN00002.REQ", "b");
  fs::rename(dir / "REQ/JUNK7", dir / "REQ/JUNK7.OLD");
  expect_as_whole("a request and a junk file");
  fs::remove(dir / "REQ/LAN00001.REQ");
  fs::create_directory(dir / "REQ/LAN00001.REQ");
  expect_as_whole("a file made a directory");
  // A file of two names has one once the other is removed (a node that publishes by a
  // link and an unlink); a second name made later is looked for on the file opened.
  fs::remove(dir / "REQ/OTHER5");
  expect_as_whole("the second name gone");
  fs::rename(dir / "REQ/LAN00002.REQ", dir / "REQ/lan00003.req");
  expect_as_whole("renamed, in other letters");
  fs::create_symlink("LAN00009.REQ", dir / "REQ/LAN00004.REQ");
  expect_as_whole("a dangling link");
  EXPECT_EQ(listing.WholeReads(), 1u);
}

// Another directory held under the same path is read whole: no name of the old one is
// kept.
TEST(WatchedListingTest, AnotherDirectoryIsReadWhole) {
  ScratchDirectory dir;
  dir.Write("REQ/LAN00001.REQ", "a");
  HeldDirectory held;
  ASSERT_EQ(held.Open(dir / "REQ"), dos_error::kNone);
  WatchedListing listing("LAN?????.REQ");
  std::vector<HeldDirectory::Entry> listed;
  ASSERT_EQ(listing.List(held, listed), dos_error::kNone);
  ASSERT_EQ(listed.size(), 1u);
  fs::rename(dir / "REQ", dir / "OLD");
  dir.Write("REQ/LAN00002.REQ", "b");
  ASSERT_EQ(held.Open(dir / "REQ"), dos_error::kNone);
  ASSERT_EQ(listing.List(held, listed), dos_error::kNone);
  EXPECT_EQ(Names(listed), std::vector<std::string>{"LAN00002.REQ"});
  EXPECT_EQ(listing.WholeReads(), 2u);
}

}  // namespace
}  // namespace tarno
