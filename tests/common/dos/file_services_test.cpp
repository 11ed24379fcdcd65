// SPDX-License-Identifier: MIT
#include "common/dos/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_time.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::RunInChild;
using test::ScratchDirectory;

// Checks the DOS file services by their returned error numbers and by what is then found on the
// host. The file tests build host files in a scratch directory, map drive letters onto it, call a
// service with a DOS path and read the host files back, so a refusal must also leave the data
// intact. Expected times come from two helpers, one turning calendar fields into a host time and
// the other into the packed DOS form. Cases that need another user or a process limit run in a
// child.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm when {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  // With -1, mktime works out itself whether daylight saving applies. A plain 0 would move summer
  // dates such as 14 June 1996 by an hour in zones that have it.
  when.tm_isdst = -1;
  return mktime(&when);
}

// Date in the high 16 bits, time in the low 16, with seconds halved. For 1996-06-14 13:45:30 the
// date is 16<<9 | 6<<5 | 14 = 0x20CE and the time 13<<11 | 45<<5 | 15 = 0x6DAF, giving 0x20CE6DAF.
// Nothing is clamped here, so the year must lie in 1980 to 2107, the span of its seven bits.
constexpr std::uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day) << 16) |
         static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(PackDosTimeTest, PacksLocalTimeAndClampsToTheDosRange) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint32_t packed;
  } cases[] = {
      {1970, 1, 2, 0, 0, 0, Packed(1980, 1, 1, 0, 0, 0)},
      {1979, 12, 31, 23, 59, 59, Packed(1980, 1, 1, 0, 0, 0)},
      {1980, 1, 1, 0, 0, 0, Packed(1980, 1, 1, 0, 0, 0)},
      {1996, 6, 14, 13, 45, 31, Packed(1996, 6, 14, 13, 45, 30)},  // two-second steps
      {2001, 12, 31, 23, 59, 58, Packed(2001, 12, 31, 23, 59, 58)},
      {2107, 12, 31, 23, 59, 59, Packed(2107, 12, 31, 23, 59, 58)},
      {2108, 1, 1, 0, 0, 0, Packed(2107, 12, 31, 23, 59, 58)},
      {2400, 7, 1, 12, 0, 0, Packed(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackDosTime(LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second)), c.packed)
        << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
        << c.second;
  }
  // An even second survives the round trip: 30 is stored as 15 and comes back as 30.
  DosDateTime t = UnpackDosTime(Packed(1996, 6, 14, 13, 45, 30));
  EXPECT_EQ(t.year, 1996);
  EXPECT_EQ(t.month, 6);
  EXPECT_EQ(t.day, 14);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 30);
}

// The direction matters for EIO, which is 100 when reading and 101 when writing. The other errno
// values are pinned for one direction only.
TEST(DosErrorFromErrnoTest, FollowsTheTable) {
  struct Case {
    int host;
    bool writing;
    int dos;
  } cases[] = {
      {0, false, 0},           {ENOENT, false, 2}, {ENOTDIR, false, 3}, {EMFILE, false, 4},
      {ENFILE, false, 4},      {EACCES, false, 5}, {EPERM, false, 5},   {EROFS, true, 5},
      {EISDIR, false, 5},      {EAGAIN, false, 5}, {ETXTBSY, false, 5}, {EBADF, false, 6},
      {EIO, false, 100},       {EIO, true, 101},   {ENOSPC, true, 101}, {EDQUOT, true, 101},
      {ENOMEDIUM, false, 152},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.host, c.writing), c.dos)
        << "errno " << c.host << (c.writing ? " writing" : " reading");
  }
}

TEST(RenameFileTest, RenamesWithoutEverReplacing) {
  ScratchDirectory dir;
  dir.Write("REQ/LAN00001.SVY", "command");
  dir.Write("REQ/LAN00001.CHK", "older claim");
  dir.Write("REQ/node.svy", "second");
  DriveMapping d('D', dir.Path());

  // The POSIX rename call silently replaces an existing target, so the 5 alone is not enough: both
  // files are read back to show that neither was touched.
  EXPECT_EQ(RenameFile("D:\\REQ\\LAN00001.SVY", "D:\\REQ\\LAN00001.CHK"), 5);
  EXPECT_EQ(dir.Read("REQ/LAN00001.SVY"), "command");
  EXPECT_EQ(dir.Read("REQ/LAN00001.CHK"), "older claim");
  // An existing name in another case is the same DOS name.
  EXPECT_EQ(RenameFile("D:\\REQ\\NODE.SVY", "D:\\REQ\\lan00001.chk"), 5);
  EXPECT_EQ(dir.Read("REQ/node.svy"), "second");

  // A missing file in an existing directory is 2; a missing directory is 3, whether it is on the
  // source or the target side.
  EXPECT_EQ(RenameFile("D:\\REQ\\MISSING.SVY", "D:\\REQ\\NEW.CHK"), 2);
  EXPECT_EQ(RenameFile("D:\\NODIR\\A.SVY", "D:\\REQ\\NEW.CHK"), 3);
  EXPECT_EQ(RenameFile("D:\\REQ\\NODE.SVY", "D:\\NODIR\\NEW.CHK"), 3);
  EXPECT_FALSE(dir.Exists("REQ/NEW.CHK"));

  // The source is found in any letter case, while the new name is stored exactly as the caller
  // spelled it.
  EXPECT_EQ(RenameFile("d:\\req\\node.SVY", "D:\\REQ\\Node.Chk"), 0);
  EXPECT_FALSE(dir.Exists("REQ/node.svy"));
  EXPECT_EQ(dir.Read("REQ/Node.Chk"), "second");
}

TEST(DeleteFileTest, DeletesFilesOnly) {
  ScratchDirectory dir;
  dir.Write("REQ/lan00002.req", "x");
  dir.MakeDirectory("REQ/SUB");
  DriveMapping d('D', dir.Path());
  EXPECT_EQ(DeleteFile("D:\\REQ\\LAN00002.REQ"), 0);
  EXPECT_FALSE(dir.Exists("REQ/lan00002.req"));
  EXPECT_EQ(DeleteFile("D:\\REQ\\LAN00002.REQ"), 2);
  EXPECT_EQ(DeleteFile("D:\\NODIR\\LAN00002.REQ"), 3);
  EXPECT_EQ(DeleteFile("D:\\REQ\\SUB"), 5);
  EXPECT_TRUE(dir.Exists("REQ/SUB"));
  ASSERT_EQ(mkfifo((dir / "REQ/pipe").c_str(), 0600), 0);
  // The FIFO is asked for in upper case. Had it not been found the answer would be 2, so 5 shows
  // that it was found and refused.
  EXPECT_EQ(DeleteFile("D:\\REQ\\PIPE"), 5);
  EXPECT_TRUE(dir.Exists("REQ/pipe"));
}

TEST(FileInformationTest, AttributesTimeAndSize) {
  ScratchDirectory dir;
  dir.Write("CD/GAME.ZIP", "0123456789");
  dir.Write("CD/readme.txt", "r");
  dir.Write("CD/.profile", "p");
  // Taking away the write bits is what makes the file read-only in DOS terms, so this has to
  // follow the writing of its content.
  ASSERT_EQ(chmod((dir / "CD/readme.txt").c_str(), 0444), 0);
  std::time_t stamp = LocalTime(1994, 2, 28, 8, 30, 0);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "CD/GAME.ZIP").c_str(), times, 0), 0);
  DriveMapping d('D', dir.Path());

  // Starts with all bits set, so a call that succeeds without storing anything cannot match the
  // expected attributes.
  std::uint8_t attributes = 0xFF;
  EXPECT_EQ(GetFileAttributes("D:\\CD\\GAME.ZIP", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kArchive);
  EXPECT_EQ(GetFileAttributes("D:\\CD\\README.TXT", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kArchive | dos_attribute::kReadOnly);
  EXPECT_EQ(GetFileAttributes("D:\\CD\\.PROFILE", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kArchive | dos_attribute::kHidden);
  EXPECT_EQ(GetFileAttributes("D:\\CD", attributes), 0);
  EXPECT_EQ(attributes, dos_attribute::kDirectory);
  EXPECT_EQ(GetFileAttributes("D:\\CD\\NONE.ZIP", attributes), 2);
  EXPECT_EQ(GetFileAttributes("D:\\NOCD\\GAME.ZIP", attributes), 3);
  EXPECT_EQ(GetFileAttributes("", attributes), 2);

  std::uint32_t dos_time = 0;
  EXPECT_EQ(GetFileTime("D:\\CD\\game.zip", dos_time), 0);
  EXPECT_EQ(dos_time, Packed(1994, 2, 28, 8, 30, 0));
  std::uint64_t size = 0;
  EXPECT_EQ(GetFileSize("D:\\CD\\game.zip", size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(GetFileSize("D:\\CD\\NONE.ZIP", size), 2);
}

// Since 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i / 256 shifts
// the next block by one: byte 0 is 0, byte 1 is 7, byte 256 is 1. Neighbouring blocks therefore
// differ, and a misplaced or repeated one shows up in the comparison.
std::string AllBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

TEST(CopyFileTest, CopiesByteForByteAndKeepsTheTime) {
  ScratchDirectory dir;
  // The 17 extra bytes leave a last piece that does not fill a power-of-two buffer of 32 bytes or
  // more.
  const std::string bytes = AllBytes(3 * 1024 * 1024 + 17);  // several chunks, all byte values
  dir.Write("CD/UTIL/PKZ.EXE", bytes);
  std::time_t stamp = LocalTime(1993, 11, 5, 17, 2, 44);
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "CD/UTIL/PKZ.EXE").c_str(), times, 0), 0);
  dir.MakeDirectory("Node1");
  DriveMapping c('C', dir / "Node1");
  DriveMapping d('D', dir / "CD");

  EXPECT_EQ(CopyFile("D:\\UTIL\\PKZ.EXE", "C:\\LAN00001.TMP"), 0);
  EXPECT_EQ(dir.Read("Node1/LAN00001.TMP"), bytes);
  std::uint32_t source_time = 0, copy_time = 0;
  ASSERT_EQ(GetFileTime("D:\\UTIL\\PKZ.EXE", source_time), 0);
  ASSERT_EQ(GetFileTime("C:\\LAN00001.TMP", copy_time), 0);
  EXPECT_EQ(copy_time, source_time);
  // Comparing with the fixed stamp as well rules out two times that agree but are both wrong. Its
  // second, 44, is even and so packs without loss.
  EXPECT_EQ(copy_time, Packed(1993, 11, 5, 17, 2, 44));

  // A destination that is a directory gets the source's own name, in any spelling.
  EXPECT_EQ(CopyFile("d:\\util\\pkz.exe", "C:"), 0);
  EXPECT_EQ(dir.Read("Node1/PKZ.EXE"), bytes);
  dir.Write("Node1/Sub/pkz.exe", "old and longer than nothing");
  EXPECT_EQ(CopyFile("D:\\UTIL\\PKZ.EXE", "C:\\SUB\\"), 0);
  EXPECT_EQ(dir.Read("Node1/Sub/pkz.exe"), bytes);  // replaced, not a second file
  EXPECT_FALSE(dir.Exists("Node1/Sub/PKZ.EXE"));
  EXPECT_EQ(CopyFile("D:\\UTIL\\PKZ.EXE", "C:\\SUB"), 0);

  EXPECT_EQ(CopyFile("D:\\UTIL\\NONE.EXE", "C:\\X.TMP"), 2);
  EXPECT_EQ(CopyFile("D:\\UTIL\\PKZ.EXE", "C:\\NODIR\\X.TMP"), 3);
  EXPECT_EQ(CopyFile("D:\\UTIL\\PKZ.EXE", "C:\\NODIR\\"), 3);
  // A copy that fails for want of its source must not leave an empty target behind.
  EXPECT_FALSE(dir.Exists("Node1/X.TMP"));
}

// Into a directory the copy keeps the source's own host name, also one that code page
// 437 cannot spell (shown as "_") or that is not UTF-8, as COPY kept the name on DOS.
TEST(CopyFileTest, IntoADirectoryTheCopyKeepsTheHostName) {
  ScratchDirectory dir;
  // Each file holds its own name as content, so the text found in a copy tells which source it
  // came from.
  for (const char* name : {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "caf\xE9.txt", "Caf\xC3\xA9.txt"}) {
    dir.Write(std::string("CD/") + name, name);
  }
  dir.MakeDirectory("NODE");
  // Only ASCII letters fold: "café.TXT" is the same DOS name as "Café.txt", "CAFÉ.TXT" is not.
  dir.Write("NODE/CAF\xC3\x89.TXT", "old");
  dir.Write("NODE/caf\xC3\xA9.TXT", "old");
  DriveMapping d('D', dir.Path());
  DirectorySearch search;
  ASSERT_EQ(search.FindFirst("D:\\CD\\*.*", 32), 0);
  // FindFirst has already loaded the first entry, hence the test at the end. The name passed on is
  // the one the search shows, which CopyFile must lead back to the right host file.
  do
    EXPECT_EQ(CopyFile("D:\\CD\\" + search.Current().name, "D:\\NODE"), 0) << search.Current().name;
  while (search.FindNext() == 0);
  EXPECT_EQ(dir.Read("NODE/\xE6\x97\xA5\xE6\x9C\xAC.txt"), "\xE6\x97\xA5\xE6\x9C\xAC.txt");
  EXPECT_EQ(dir.Read("NODE/caf\xE9.txt"), "caf\xE9.txt");
  EXPECT_EQ(dir.Read("NODE/caf\xC3\xA9.TXT"), "Caf\xC3\xA9.txt");  // replaced, not beside it
  // The accented capital and small letters differ in a byte outside ASCII (0x89 against 0xA9), so
  // this file is another name and stays untouched.
  EXPECT_EQ(dir.Read("NODE/CAF\xC3\x89.TXT"), "old");
  EXPECT_FALSE(dir.Exists("NODE/__.txt"));
}

TEST(CopyFileTest, NeverEmptiesALockedOrTheSameFile) {
  ScratchDirectory dir;
  dir.Write("SRC.DAT", "source bytes");
  dir.Write("DEST.DAT", "destination in use");
  DriveMapping d('D', dir.Path());

  TextFile reader;
  ASSERT_EQ(reader.OpenRead("D:\\DEST.DAT"), 0);
  // The refusal has to come before the destination is truncated, or its old content would be lost
  // although 5 is returned.
  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "D:\\DEST.DAT"), 5);
  EXPECT_EQ(dir.Read("DEST.DAT"), "destination in use");
  reader.Close();

  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "D:\\src.dat"), 5);  // onto itself
  EXPECT_EQ(dir.Read("SRC.DAT"), "source bytes");
  // The directory form resolves to the source's own name in its own directory, so this too is a
  // copy onto itself.
  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "D:\\"), 5);
  EXPECT_EQ(dir.Read("SRC.DAT"), "source bytes");

  // The same pair succeeds once the reader is closed, which shows that the open file caused the
  // earlier 5.
  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "D:\\DEST.DAT"), 0);
  EXPECT_EQ(dir.Read("DEST.DAT"), "source bytes");
}

TEST(CopyFileTest, ADestinationThatCannotBeWrittenIs5) {
  ScratchDirectory dir;
  dir.Write("SRC.DAT", "source");
  dir.Write("RO.DAT", "read-only");
  // The ordinary user must be able to pass through the directory and read the source, so that the
  // mode of RO.DAT is what stops the copy.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "SRC.DAT").c_str(), 0644), 0);
  ASSERT_EQ(chmod((dir / "RO.DAT").c_str(), 0444), 0);
  DriveMapping d('D', dir.Path());
  // Root is not held back by mode bits, so the copy runs in a child that drops to an ordinary user
  // first.
  int result = RunInChild([] { return CopyFile("D:\\SRC.DAT", "D:\\RO.DAT"); }, true);
  if (result == test::kChildCannotDrop) GTEST_SKIP() << "needs root, to drop to an ordinary user";
  EXPECT_EQ(result, 5);
  EXPECT_EQ(dir.Read("RO.DAT"), "read-only");
}

TEST(CopyFileTest, AFailedCopyLeavesNoPartialFile) {
  ScratchDirectory dir;
  dir.Write("SRC.DAT", AllBytes(64 * 1024));
  DriveMapping d('D', dir.Path());
  // A file size limit makes the disk "full" after 1000 bytes, in a child of its own.
  int result = RunInChild([] {
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that CopyFile can report.
    signal(SIGXFSZ, SIG_IGN);
    // The hard limit is lowered too and lasts as long as the process, so it must not be set in the
    // test program itself.
    struct rlimit limit = {1000, 1000};
    // 99 keeps a failed setup apart from the 101 expected of the copy.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
    return CopyFile("D:\\SRC.DAT", "D:\\LAN00001.TMP");
  });
  EXPECT_EQ(result, 101);
  EXPECT_FALSE(dir.Exists("LAN00001.TMP"));
}

TEST(CopyFileTest, DevicesAreNoSourceAndSurviveAsTarget) {
  ScratchDirectory dir;
  dir.Write("SRC.DAT", "some bytes");
  DriveMapping d('D', dir.Path());
  EXPECT_EQ(CopyFile("/DEV/ZERO", "D:\\OUT.TMP"), 5);  // a device never ends
  EXPECT_FALSE(dir.Exists("OUT.TMP"));
  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "/DEV/NULL"), 0);
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "needs /dev/full";
  EXPECT_EQ(CopyFile("D:\\SRC.DAT", "/DEV/FULL"), 101);
  // A failed copy removes its partial target when that is a regular file, and the same clean-up
  // must not reach a device node.
  ASSERT_EQ(stat("/dev/full", &st), 0) << "a failed copy must never remove a device";
  // Existence alone would also hold for an ordinary file put in the device's place, so the type is
  // checked too.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace tarno
