// SPDX-License-Identifier: MIT
#include "server/request_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarno {
namespace {

TEST(SplitRequestLine, CutsAtTheFirstTwoBlanks) {
  struct Case {
    std::string line, command, source, destination;
  };
  const Case cases[] = {
      {"COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.ZIP", "COPY", "E:\\FILES\\ARCHIVE.ZIP",
       "C:\\NODE1\\ARCHIVE.ZIP"},
      // The destination keeps its further blanks.
      {"COPY E:\\A.ZIP C:\\MY FILES\\A.ZIP ", "COPY", "E:\\A.ZIP", "C:\\MY FILES\\A.ZIP "},
      // Two words: no source, the second word is the destination.
      {"COPY C:\\NODE1\\A.ZIP", "COPY", "", "C:\\NODE1\\A.ZIP"},
      {"COPY", "", "", "COPY"},
      {"", "", "", ""},
      {"XCOPY  E:\\A.ZIP", "XCOPY", "", "E:\\A.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line: \"" + c.line + "\"");
    const RequestLine parts = SplitRequestLine(c.line);
    EXPECT_EQ(parts.copyCommand, c.command);
    EXPECT_EQ(parts.sourcePath, c.source);
    EXPECT_EQ(parts.destinationPath, c.destination);
  }
}

TEST(TempNameFor, CutsTheNameBeforeItsFirstDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\NODE1\\ARCHIVE.ZIP", "ARCHIVE.TMP"},
      {"C:\\NODE1\\A.B.C", "A.TMP"},
      {"C:\\NODE1\\README", "README.TMP"},
      {"ARCHIVE.ZIP", "ARCHIVE.TMP"},
      {"C:/NODE.1/GAME.ZIP", "GAME.TMP"},
      // A DOS ECHO leaves a blank before the line end; it is not part of the name.
      {"C:\\NODE1\\README ", "README.TMP"},
      {"C:\\NODE1\\GAME.ZIP ", "GAME.TMP"},
  };
  for (const auto& [destination, temporary] : cases) {
    SCOPED_TRACE("destination: \"" + destination + "\"");
    EXPECT_EQ(TempNameFor(destination), temporary);
  }
}

TEST(DriveTextOf, IsTheSourceBeforeItsFirstSeparator) {
  EXPECT_EQ(DriveTextOf("E:\\FILES\\ARCHIVE.ZIP"), "E:");
  EXPECT_EQ(DriveTextOf("ARCHIVE.ZIP"), "");
  EXPECT_EQ(DriveTextOf(""), "");
}

}  // namespace
}  // namespace tarno
