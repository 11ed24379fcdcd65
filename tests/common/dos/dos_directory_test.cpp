// SPDX-License-Identifier: MIT
#include "common/dos/dos_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::ScratchDirectory;

// Checks directory searches in the DOS manner over host directories: which entries a pattern and
// an attribute mask let through, in what order, with which details, and which error numbers come
// back. This helper starts a search with FindFirst, collects Current after each success and goes
// on with FindNext until it fails. A FindFirst that fails gives an empty list, so tests that care
// about the reason call FindFirst themselves. One DirectorySearch object is used for several
// searches in a row, each FindFirst starting afresh.
std::vector<std::string> Names(DirectorySearch& search, std::string_view pattern,
                               std::uint8_t mask = 32) {
  std::vector<std::string> names;
  if (search.FindFirst(pattern, mask) != 0) return names;
  do names.push_back(search.Current().name);
  while (search.FindNext() == 0);
  return names;
}

TEST(DirectorySearchTest, Mask32GivesOrdinaryFilesOnlySorted) {
  ScratchDirectory dir;
  dir.Write("zeta.txt", "zz");
  dir.Write("Alpha.TXT", "a");
  dir.Write("BETA.txt", "");
  dir.Write(".hidden.txt", "h");
  dir.MakeDirectory("DIR.TXT");
  dir.MakeDirectory(".git");
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink("zeta.txt", (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling.txt").c_str()), 0);
  ASSERT_EQ(symlink("DIR.TXT", (dir / "dirlink.txt").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir / "sock.txt";
  // The structure is zeroed and one byte is held back, so the path stays ended by a NUL.
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  // Binding is what creates sock.txt in the directory.
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  DriveMapping d('D', dir.Path());

  DirectorySearch search;
  // The pipe, the socket, the dangling link and the link to a directory all stay out, while the
  // link to a file counts as a file. The order is by byte value, so capitals come before small
  // letters.
  EXPECT_EQ(Names(search, "D:\\*.*"),
            (std::vector<std::string>{"Alpha.TXT", "BETA.txt", "link.txt", "zeta.txt"}));
  EXPECT_EQ(Names(search, "D:\\*.TXT"),
            (std::vector<std::string>{"Alpha.TXT", "BETA.txt", "link.txt", "zeta.txt"}));
  // The directory bit lets directories through too, dot names stay out without the hidden bit.
  EXPECT_EQ(Names(search, "D:\\*.*", 32 | 16),
            (std::vector<std::string>{"Alpha.TXT", "BETA.txt", "DIR.TXT", "dirlink.txt", "link.txt",
                                      "zeta.txt"}));
  // Bit 2 lets dot names in. The directory .git needs both bits, 16 and 2.
  EXPECT_EQ(Names(search, "D:\\*.*", 32 | 16 | 2),
            (std::vector<std::string>{".git", ".hidden.txt", "Alpha.TXT", "BETA.txt", "DIR.TXT",
                                      "dirlink.txt", "link.txt", "zeta.txt"}));
  close(sock);
}

TEST(DirectorySearchTest, GivesSizeTimeAndAttributes) {
  ScratchDirectory dir;
  dir.Write("SMALL.DAT", "12345");
  dir.Write("BIG.DAT", "");
  // A sparse file past 4 GB: sizes are 64-bit.
  ASSERT_EQ(truncate((dir / "BIG.DAT").c_str(), 5'000'000'000LL), 0);
  struct tm when {};
  when.tm_year = 2001 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 13;
  when.tm_min = 14;
  when.tm_sec = 16;
  // Lets mktime work out whether summer time applies, so that the stamp reads 13:14:16 in local
  // time in any time zone.
  when.tm_isdst = -1;
  struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "SMALL.DAT").c_str(), times, 0), 0);
  // Without write permission the file has to show the read-only attribute.
  ASSERT_EQ(chmod((dir / "SMALL.DAT").c_str(), 0444), 0);
  DriveMapping d('D', dir.Path());

  DirectorySearch search;
  ASSERT_EQ(search.FindFirst("D:\\*.DAT", 32), 0);
  EXPECT_EQ(search.Current().name, "BIG.DAT");
  EXPECT_EQ(search.Current().size, 5'000'000'000ULL);
  EXPECT_EQ(search.Current().attributes, dos_attribute::kArchive);
  ASSERT_EQ(search.FindNext(), 0);
  const DirectoryEntry& small = search.Current();
  EXPECT_EQ(small.name, "SMALL.DAT");
  EXPECT_EQ(small.hostName, "SMALL.DAT");
  EXPECT_EQ(small.size, 5u);
  // 2001-03-04 13:14:16: date (21 << 9 | 3 << 5 | 4), time (13 << 11 | 14 << 5 | 8).
  EXPECT_EQ(small.dosTime, (((21u << 9) | (3u << 5) | 4u) << 16) | (13u << 11) | (14u << 5) | 8u);
  EXPECT_EQ(small.attributes, dos_attribute::kArchive | dos_attribute::kReadOnly);
  EXPECT_EQ(search.FindNext(), dos_error::kNoMoreFiles);
  // The end is lasting: asking again gives the same answer.
  EXPECT_EQ(search.FindNext(), dos_error::kNoMoreFiles);
}

TEST(DirectorySearchTest, ResultNumbers) {
  ScratchDirectory dir;
  dir.Write("Files/LAN00003.REQ", "x");
  dir.Write("Files/LAN000003.REQ", "x");
  dir.Write("Files/lan7.req", "x");
  dir.Write("PLAIN.TXT", "x");
  DriveMapping d('D', dir.Path());
  DirectorySearch search;

  // A question mark at the end of the name part may stand for nothing, so lan7 matches. LAN000003
  // has six digits for five marks and does not.
  EXPECT_EQ(Names(search, "D:\\FILES\\LAN?????.REQ"),
            (std::vector<std::string>{"LAN00003.REQ", "lan7.req"}));
  EXPECT_EQ(Names(search, "d:/files/lan?????.req"),
            (std::vector<std::string>{"LAN00003.REQ", "lan7.req"}));
  // Without a separator after the colon the search is in the root of the drive.
  EXPECT_EQ(Names(search, "D:*.TXT"), (std::vector<std::string>{"PLAIN.TXT"}));
  // A doubled separator, as a typed path that already ends in "\" gives.
  EXPECT_EQ(Names(search, "D:\\FILES\\\\*.REQ").size(), 3u);

  // 2 means that the directory is there but nothing in it matches; 3 means that the directory
  // itself cannot be reached.
  EXPECT_EQ(search.FindFirst("D:\\FILES\\*.ZIP", 32), 2);  // nothing matches
  EXPECT_EQ(search.Current().name, "");                    // and nothing to show
  EXPECT_EQ(search.FindNext(), dos_error::kNoMoreFiles);
  EXPECT_EQ(search.FindFirst("D:\\NODIR\\*.*", 32), 3);      // no such directory
  EXPECT_EQ(search.FindFirst("D:\\PLAIN.TXT\\*.*", 32), 3);  // a file is no directory
  // A path that ends in a separator leaves an empty pattern, which matches nothing.
  EXPECT_EQ(search.FindFirst("D:\\FILES\\", 32), 2);
}

TEST(DirectorySearchTest, CurrentDirectoryWhenNoPathIsGiven) {
  ScratchDirectory dir;
  dir.Write("HERE.TXT", "x");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  DirectorySearch search;
  EXPECT_EQ(Names(search, "*.TXT"), (std::vector<std::string>{"HERE.TXT"}));
  EXPECT_EQ(Names(search, ".\\*.TXT"), (std::vector<std::string>{"HERE.TXT"}));
  ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
}  // namespace tarno
