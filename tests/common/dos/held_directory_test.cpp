// SPDX-License-Identifier: MIT
// A directory held open: its entries listed, read and deleted by host name in that
// directory, whatever its path names by then and whatever a name holds.
#include "common/dos/held_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

TEST(HeldDirectory, ListsMatchingEntriesAsTheyAreAndNoNameWithASeparator) {
  ScratchDirectory dir;
  dir.Write("req/LAN00002.REQ", "two");
  dir.Write("req/lan00001.req", "one");
  // LAN\DATA.REQ fits the pattern, with \DATA as the five wildcard characters, so only the
  // separator in the name keeps it out of the list.
  dir.Write("req/LAN\\DATA.REQ", "a name holding a backslash");
  dir.Write("req/OTHER.REQ", "not matching");
  dir.MakeDirectory("req/LAN00003.REQ");
  ASSERT_EQ(mkfifo((dir / "req/LAN00004.REQ").c_str(), 0600), 0);
  fs::create_symlink(dir / "req/lan00001.req", dir / "req/LAN00005.REQ");
  fs::create_symlink(dir / "nowhere", dir / "req/LAN00006.REQ");
  HeldDirectory held;
  ASSERT_EQ(held.Open(dir / "req"), 0);
  std::vector<HeldDirectory::Entry> entries;
  ASSERT_EQ(held.List("LAN?????.REQ", entries), 0);
  std::vector<std::string> seen;
  seen.reserve(entries.size());
  for (const auto& entry : entries) seen.push_back(entry.hostName + " " + DescribeEntry(entry));
  // The pattern matches without regard to case, yet lan00001.req comes last because upper case
  // sorts before lower case by byte value. Links are reported as links, not as the file they lead
  // to.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"LAN00002.REQ a file", "LAN00003.REQ a directory",
                                      "LAN00004.REQ a FIFO", "LAN00005.REQ a link",
                                      "LAN00006.REQ a dangling link", "lan00001.req a file"}));
  // A path that names a file gives the same error as one that names nothing.
  EXPECT_EQ(HeldDirectory().Open(dir / "req/OTHER.REQ"), dos_error::kPathNotFound);
  EXPECT_EQ(HeldDirectory().Open(dir / "missing"), dos_error::kPathNotFound);
}

// The directory's path is moved away and a link to another directory put in its
// place: every step stays in the directory that was opened.
TEST(HeldDirectory, ActsInTheDirectoryItOpenedWhateverItsPathNamesLater) {
  ScratchDirectory dir;
  dir.Write("req/LAN00001.REQ", "COPY A B\r\n");
  dir.Write("other/LAN00001.REQ", "the other directory's\r\n");
  HeldDirectory held;
  ASSERT_EQ(held.Open(dir / "req"), 0);
  // The identity is taken before the path is swapped, to be compared at the end with what the
  // object then reports.
  const FileIdentity identity = held.Identity();
  fs::rename(dir / "req", dir / "moved");
  fs::create_symlink(dir / "other", dir / "req");

  std::unique_ptr<FileReader> reader;
  ASSERT_EQ(held.OpenRead("LAN00001.REQ", reader), 0);
  TextFile file;
  // The reader is handed over to the TextFile, which reads the command line from it and is closed
  // before the file is deleted.
  file.OpenReader(std::move(reader), "LAN00001.REQ");
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "COPY A B");
  file.Close();
  EXPECT_EQ(held.Delete("LAN00001.REQ"), 0);
  // The deleted file is looked for under the directory's new path, and the file of the same name
  // behind the link must be untouched.
  EXPECT_FALSE(dir.Exists("moved/LAN00001.REQ"));
  EXPECT_EQ(dir.Read("other/LAN00001.REQ"), "the other directory's\r\n");
  EXPECT_TRUE(held.Identity() == identity);
}

TEST(HeldDirectory, OpensOnlyOrdinaryFilesAndDeletesLinksNotWhatTheyLeadTo) {
  ScratchDirectory dir;
  dir.Write("secret", "not for a node");
  dir.Write("req/LOCKED.REQ", "held by a writer");
  dir.MakeDirectory("req/DIR.REQ");
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so the refusal
  // must come without blocking.
  ASSERT_EQ(mkfifo((dir / "req/FIFO.REQ").c_str(), 0600), 0);
  fs::create_symlink(dir / "secret", dir / "req/LINK.REQ");
  fs::create_symlink("/dev/zero", dir / "req/ZERO.REQ");
  HeldDirectory held;
  ASSERT_EQ(held.Open(dir / "req"), 0);
  const int writer = open((dir / "req/LOCKED.REQ").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // With l_start and l_len zero the lock covers the whole file. An F_OFD_SETLK lock belongs to the
  // open file description, so it conflicts with another open in this same process, which an
  // ordinary F_SETLK lock would not.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &lock), 0);
  struct Case {
    const char* name;
    int error;
  };
  // The file ../secret exists, but a name that leads out of the directory counts as not found. On
  // each failure the reader must stay null.
  for (const Case& c :
       {Case{"LINK.REQ", 5}, Case{"ZERO.REQ", 5}, Case{"FIFO.REQ", 5}, Case{"DIR.REQ", 5},
        Case{"LOCKED.REQ", 5}, Case{"GONE.REQ", 2}, Case{"../secret", 2}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FileReader> reader;
    EXPECT_EQ(held.OpenRead(c.name, reader), c.error);
    EXPECT_EQ(reader, nullptr);
  }
  close(writer);
  // Deleting the link removes only its own entry; the file it leads to is read below to show that
  // it is still there.
  EXPECT_EQ(held.Delete("LINK.REQ"), 0);
  EXPECT_EQ(held.Delete("../secret"), 2);
  EXPECT_EQ(held.Delete("DIR.REQ"), 5);
  EXPECT_EQ(dir.Read("secret"), "not for a node");
  EXPECT_FALSE(dir.Exists("req/LINK.REQ"));
}

}  // namespace
}  // namespace tarno
