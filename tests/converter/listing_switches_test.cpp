// SPDX-License-Identifier: MIT
// Switches at the end of a listing line of TARNODIR.CFG.

#include "converter/listing_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarno {
namespace {

// The switches of a parsed line as the letters that are on, in a fixed order.
std::string Letters(const ListingSwitches& s) {
  std::string on;
  if (s.titleCase) on += 'T';
  if (s.lookUpOnCdRom) on += 'L';
  if (s.plainContinuation) on += 'P';
  if (s.filesBbsLayout) on += 'F';
  if (s.leaveOutMissing) on += 'X';
  if (s.masterIndex) on += 'I';
  if (s.archiveDescriptions) on += 'Z';
  return on;
}

TEST(ListingSwitches, TrailingWordsAfterThePathOrTheClosingQuote) {
  struct Case {
    const char* line;
    const char* rest;  // the line without its switch words
    const char* on;
    std::vector<std::string> ignored;
  };
  const Case cases[] = {
      {"E:\\00-INDEX.TXT E:\\ \"The CP/M disc\" /I /X",
       "E:\\00-INDEX.TXT E:\\ \"The CP/M disc\"",
       "XI",
       {}},
      {"D:\\A\\FILES.BBS D:\\A\\ /F -x /z", "D:\\A\\FILES.BBS D:\\A\\", "FXZ", {}},
      {"D:\\A\\FILES.BBS D:\\A /t /l /p", "D:\\A\\FILES.BBS D:\\A", "TLP", {}},
      {"FILES.BBS \"Title\" /F", "FILES.BBS \"Title\"", "F", {}},
      // Words a listing line does not take are ignored and named.
      {"D:\\A\\FILES.BBS D:\\A\\ /Q /F /?", "D:\\A\\FILES.BBS D:\\A\\", "F", {"/Q", "/?"}},
      // Without such words a line means what it meant.
      {"D:\\A\\FILES.BBS /F", "D:\\A\\FILES.BBS /F", "", {}},  // "/F" is the CD-ROM path
      {"D:\\A\\FILES.BBS", "D:\\A\\FILES.BBS", "", {}},
      {"D:\\A\\FILES.BBS D:\\A\\ /FX", "D:\\A\\FILES.BBS D:\\A\\ /FX", "", {}},
      {"A B \"Title /F", "A B \"Title /F", "", {}},                // no closing quote
      {"A B \"Title\" /F junk", "A B \"Title\" /F junk", "", {}},  // not all switches
      {"A B \"Title\"/F", "A B \"Title\"/F", "", {}},              // not blank-separated
      {"A B /F \"Title\"", "A B /F \"Title\"", "", {}},            // before the title
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const SwitchedLine parsed = SplitListingSwitches(c.line);
    EXPECT_EQ(parsed.line, c.rest);
    EXPECT_EQ(Letters(parsed.switches), c.on);
    EXPECT_EQ(parsed.ignored, c.ignored);
    EXPECT_EQ(parsed.switches.Any(), *c.on != '\0');
  }
}

TEST(ListingSwitches, TheWarningNamesTheLine) {
  EXPECT_EQ(IgnoredSwitchesWarning("TARNODIR.CFG", 7, {"/Q"}),
            "TARNODIR.CFG line 7: /Q is not taken on a listing line (only /T /L /P /F /X /I /Z), "
            "ignored");
  EXPECT_EQ(IgnoredSwitchesWarning("TARNODIR.CFG", 9, {"/Q", "/B"}),
            "TARNODIR.CFG line 9: /Q /B are not taken on a listing line (only /T /L /P /F /X /I "
            "/Z), ignored");
}

}  // namespace
}  // namespace tarno
