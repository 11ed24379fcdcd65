// SPDX-License-Identifier: MIT
#include "server/written_files.h"

#include <gtest/gtest.h>

#include <string>

namespace tarno {
namespace {

TEST(LinesWritten, EachOfTheFirstLinesEndsWithALineEnd) {
  struct Case {
    const char* text;
    int lines;
    bool written;
  };
  const Case cases[] = {
      {"A\r\nB\r\nC\r\n", 3, true},
      {"A\r\nB\r\nC\r\nHALF", 3, true},  // more than the lines read: they are written
      {"A\nB\nC\n", 3, true},
      {"A\rB\rC\r", 3, true},
      {"A\r\nB\r\nC", 3, false},  // the last line may still grow
      {"A\r\nB\r\n", 3, false},   // a line short
      {"A\r\nB\r", 3, false},     // CR LF is one line end, not two
      {"", 3, false},
      {"\r\n\r\n\r\n", 3, true},
      {"A\r\n\x1a"
       "B\r\nC\r\n",
       3, false},  // a Ctrl-Z ends the text
      {"KILL\r\n", 1, true},
      {"KILL", 1, false},
      {"KI", 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinesWritten(c.text, c.lines), c.written) << '"' << c.text << "\" " << c.lines;
}

FileLook LookOf(std::uint64_t size, long nanoseconds) {
  FileLook look;
  look.identity = {1, 2, true};
  look.size = size;
  look.lastWrite.tv_nsec = nanoseconds;
  return look;
}

TEST(SettlingFiles, AFileNotWrittenWholeIsReadOnceItStayedTwoSeconds) {
  SettlingFiles files;
  // Written whole: at once, and nothing is remembered.
  EXPECT_TRUE(files.MayRead("LAN1.REQ", LookOf(10, 0), true, 0));
  EXPECT_FALSE(files.Waiting("LAN1.REQ"));
  // Not whole: two seconds of looking the same from the first sight.
  EXPECT_FALSE(files.MayRead("LAN2.REQ", LookOf(5, 0), false, 1000));
  EXPECT_FALSE(files.MayRead("LAN2.REQ", LookOf(5, 0), false, 2999));
  // A write (size, time or another file) starts the two seconds again.
  EXPECT_FALSE(files.MayRead("LAN2.REQ", LookOf(6, 0), false, 2999));
  EXPECT_FALSE(files.MayRead("LAN2.REQ", LookOf(6, 1), false, 4000));
  FileLook other = LookOf(6, 1);
  other.identity.inode = 3;
  EXPECT_FALSE(files.MayRead("LAN2.REQ", other, false, 5000));
  EXPECT_FALSE(files.MayRead("LAN2.REQ", other, false, 6999));
  EXPECT_TRUE(files.MayRead("LAN2.REQ", other, false, 7000));
  EXPECT_FALSE(files.Waiting("LAN2.REQ"));
  // A file that went is forgotten.
  EXPECT_FALSE(files.MayRead("LAN3.REQ", LookOf(1, 0), false, 0));
  files.KeepOnly({"LAN4.REQ"});
  EXPECT_FALSE(files.Waiting("LAN3.REQ"));
}

}  // namespace
}  // namespace tarno
