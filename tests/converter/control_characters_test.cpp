// SPDX-License-Identifier: MIT
// No control character of a disc passes through, through the real program: names that
// hold ESC, CR, LF or Ctrl-Z reach no configuration line, no listing line and no
// terminal; each is named with "?" in its place and passed over or left out.

#include <gtest/gtest.h>

#include <string>

#include "support/converter_run.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::RunHeadless;

// True when the text holds a byte below 32 (or 127) other than the CR LF of its lines,
// or a C1 byte where it reaches a terminal.
bool HoldsControl(const std::string& text, bool terminal) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) continue;
    if (c < 32 || c == 127 || (terminal && c >= 0x80 && c <= 0x9F)) return true;
  }
  return false;
}

const std::string kTitle = "\x1b]0;owned\x07";  // a terminal's title, set

class ControlCharacters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
    dir.Write("TARNOHDR.DAT", ";\r\n");
  }
  test::ScratchDirectory dir;
};

// The walk names each such directory with "?" in a comment line, writes no line for
// it, and the batch after it converts every other directory.
TEST_F(ControlCharacters, TheWalkPassesOverNamesThatHoldThem) {
  for (const std::string& name : {kTitle, std::string("A\nB"),
                                  std::string("C\x1a"
                                              "D"),
                                  std::string("GOOD1"), std::string("GOOD2")}) {
    dir.Write("cd/" + name + "/FILES.BBS", "F.ZIP  a file\r\n");
    dir.Write("cd/" + name + "/F.ZIP", "zip");
  }
  const HeadlessOutcome walk = RunHeadless(dir, "/S", "D:\\\n");
  ASSERT_EQ(walk.code, 0) << walk.err;
  const std::string configuration = dir.Read("TARNODIR.CFG");
  EXPECT_FALSE(HoldsControl(configuration, false)) << configuration;
  EXPECT_FALSE(HoldsControl(walk.out + walk.err, true)) << walk.out << walk.err;
  for (const char* shown : {"D:\\?]0;OWNED?", "D:\\A?B", "D:\\C?D"})
    EXPECT_NE(configuration.find(std::string("; passed over: ") + shown +
                                 " (a control character in its name, shown as ?)\r\n"),
              std::string::npos)
        << shown << "\n"
        << configuration;
  const HeadlessOutcome batch = RunHeadless(dir, "/B /Q");
  ASSERT_EQ(batch.code, 0) << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST GOOD1\r\nDIR2.LST GOOD2\r\n");
}

// Uploads named to add lines to a listing or to steer a terminal: left out, named
// with "?" on standard error, counted.
TEST_F(ControlCharacters, ADirectoryRunLeavesOutNamesThatHoldThem) {
  dir.Write("cd/UP/A\r\nC:X.ZIP", "zip");
  dir.Write("cd/UP/E\x1b[2JF.ZIP", "zip");
  dir.Write("cd/UP/GOOD.ZIP", "zip");
  const HeadlessOutcome run = RunHeadless(dir, "/D /Q", "D:\\UP\nOUT.LST\nn\n");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string listing = dir.Read("OUT.LST");
  EXPECT_FALSE(HoldsControl(listing, false)) << listing;
  EXPECT_NE(listing.find("D:\\UP\\GOOD.ZIP"), std::string::npos);
  EXPECT_EQ(listing.find("X.ZIP"), std::string::npos) << listing;
  EXPECT_FALSE(HoldsControl(run.out + run.err, true)) << run.out << run.err;
  EXPECT_NE(run.err.find("D:\\UP\\A??C:X.ZIP ("), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("OUT.LST: 2 names with control characters left out"), std::string::npos)
      << run.out;
}

// A configuration line whose names hold one makes no area (its entry lines would carry
// it), a title loses its sequences whole, a mask that holds one refuses the run; an
// index section whose path holds one makes no area.
TEST_F(ControlCharacters, ABatchPutsNoneIntoAnyOutput) {
  dir.Write("cd/F/FILES.BBS", "F.ZIP  a file\r\n");
  dir.Write("cd/F/F.ZIP", "zip");
  dir.Write("cd/INDEX.TXT", "path: \\F\r\nF.ZIP  1  01-01-95  one\r\npath: \\" + kTitle +
                                "\r\nG.ZIP  1  01-01-95  two\r\n");
  dir.Write("TARNODIR.CFG",
            "MASK DIR?.LST\r\nEND\r\n"
            "D:\\F\\FILES.BBS D:\\F \"Title \x1b[5mblink\x1b[0m\" /F\r\n"
            "D:\\F" +
                kTitle +
                "\\FILES.BBS D:\\X /F\r\n"
                "D:\\INDEX.TXT D:\\ /I\r\n");
  const HeadlessOutcome run = RunHeadless(dir, "/B /Q /R");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST Title blink\r\n");
  EXPECT_FALSE(HoldsControl(dir.Read("DIR1.LST"), false));
  EXPECT_FALSE(dir.Exists("DIR2.LST")) << "the section of \\F has its area, the other none";
  EXPECT_FALSE(HoldsControl(run.out + run.err, true)) << run.out << run.err;
  std::string report = run.out;
  for (std::size_t at; (at = report.find("\n  ")) != std::string::npos;) report.replace(at, 3, " ");
  EXPECT_NE(report.find("TARNODIR.CFG line 4 passed over: a control character in its names "
                        "(shown as ?): D:\\F?]0;OWNED?\\FILES.BBS D:\\X"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("D:\\INDEX.TXT section \\?]0;owned? passed over: a control character "
                        "in its path"),
            std::string::npos)
      << report;

  dir.Write("TARNODIR.CFG", "MASK DIR?\x1b[2J.LST\r\nEND\r\nD:\\F\\FILES.BBS D:\\F /F\r\n");
  const HeadlessOutcome refused = RunHeadless(dir, "/B /Q");
  EXPECT_EQ(refused.code, 13);
  EXPECT_TRUE(refused.err.starts_with(
      "tarnodir: TARNODIR.CFG line 1 holds a control character (shown as ?): MASK DIR??[2J.LST\n"))
      << refused.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST Title blink\r\n");
}

}  // namespace
}  // namespace tarno
