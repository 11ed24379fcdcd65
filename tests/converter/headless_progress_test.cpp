// SPDX-License-Identifier: MIT
// Headless runs draw only the last entry and spinner step of a pass and skip the entry
// pause, with the same final screen and output; a stop that cuts a listing ends the run
// as a stopped run and keeps the previous listing; directory runs list only DOS names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/directory_run.h"
#include "support/converter_fixture.h"

namespace tarno {
namespace {

// Runs the converter inside the test with the headless flag off and on, and expects the same
// output file and the same final screen, with pauses only when it is off. The listings come from a
// generator, and a fake clock adds up the pauses. Another test uses a console backend that asks
// for a stop partway through a batch and checks which files keep their old content. The rest check
// which names a directory run accepts as DOS names.
std::string Entries(int count) {
  std::string text;
  // For i = 39 the line is F1039.ZIP with size 38883 and the long description, as 39 divides by 3.
  // It is the last entry of A.LST, the one the stop test looks for in OUT1.LST.
  for (int i = 0; i < count; ++i)
    text += "F" + std::to_string(1000 + i) + ".ZIP " + std::to_string(i * 997) +
            " 01-15-95 File number " + std::to_string(i) +
            (i % 3 == 0 ? " with a description long enough to be cut into two pieces" : "") +
            "\r\n";
  return text;
}

// Every cell, attribute, the cursor and the current colours.
::testing::AssertionResult SameScreen(const ScreenBuffer& a, const ScreenBuffer& b) {
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    if (a.RowText(row) != b.RowText(row) || a.RowAttributes(row) != b.RowAttributes(row))
      return ::testing::AssertionFailure() << "row " << row << ":\n"
                                           << a.Dump() << "\n"
                                           << b.Dump();
  }
  if (a.CursorColumn() != b.CursorColumn() || a.CursorRow() != b.CursorRow() ||
      a.TextColor() != b.TextColor() || a.TextBackground() != b.TextBackground() ||
      a.CursorVisible() != b.CursorVisible())
    return ::testing::AssertionFailure() << "cursor or colours differ";
  return ::testing::AssertionSuccess();
}

class HeadlessProgress : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    test::ConverterProgramTest::SetUp();
    // Two lines before the entries make 42 in all; the stop test's call counts depend on this
    // length and on the 7 lines of B.LST.
    dir.Write("cd/LISTS/A.LST", "Heading\r\n  A note before any file\r\n" + Entries(40));
    dir.Write("cd/LISTS/B.LST", Entries(7));
    dir.Write("cd/FILES/ONE.ZIP", "one");
    dir.Write("cd/FILES/TWO.TXT", "two!");
    // This name and the next two each break a different rule: a blank, a base name of 11
    // characters, and a second dot.
    dir.Write("cd/FILES/long name.zip", "x");
    dir.Write("cd/FILES/TOOLONGNAME.ZIP", "x");
    dir.Write("cd/FILES/A.B.C", "x");
    dir.Write("TARNOHDR.DAT", ";header\r\n");
    dir.Write("TARNODIR.CFG",
              "MASK OUT?.LST\r\nSKIP 1\r\nEND\r\nD:\\LISTS\\A.LST D:\\FILES\r\n"
              "D:\\LISTS\\B.LST D:\\FILES \"Bee\"\r\n");
    drive_ = std::make_unique<test::DriveMapping>('D', dir / "cd");
  }
  std::unique_ptr<test::DriveMapping> drive_;
};

TEST_F(HeadlessProgress, FinalScreenAndOutputsAreTheSameAndNothingWaits) {
  const struct {
    const char* name;
    std::vector<std::string> parameters;
    const char* keys;
    const char* output;
  } runs[] = {
      {"batch", {"/B"}, "", "OUT2.LST"},
      {"interactive", {}, "d:\\lists\\a.lst\rlist.lst\rd:\\files\r1\rn", "LIST.LST"},
      {"directory", {"/D"}, "d:\\files\rdir.lst\rn", "DIR.LST"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    std::string outputs[2];
    ScreenBuffer screens[2];
    std::int64_t paused[2] = {};
    for (int headless = 0; headless < 2; ++headless) {
      // A clock for each run, so that the paused time counts that run alone.
      FakeClock run_clock;
      test::FreshProgram program(run_clock);
      program.keys.Attach(program.console);
      program.converter.headless = headless == 1;
      program.keys.Type(r.keys);
      ASSERT_EQ(program.Run(r.parameters), 0);
      // Read before the next pass, which writes to the same output name.
      outputs[headless] = dir.Read(r.output);
      screens[headless] = program.screen();
      paused[headless] = run_clock.PausedMilliseconds();
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    // Two empty outputs would also compare equal, so the match above proves nothing without this.
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_TRUE(SameScreen(screens[0], screens[1]));
    EXPECT_GT(paused[0], 0) << "a terminal paces the entries";
    EXPECT_EQ(paused[1], 0) << "headless nothing waits";
  }
}

// Reports a stop once the pass has asked a given number of times, as SIGTERM arriving
// in the middle of a listing does.
class StopAfter : public ConsoleBackend {
 public:
  explicit StopAfter(int calls) : left_(calls) {}
  // With left_ at 44 the first 43 calls return false and the 44th returns true. From then on the
  // first test holds, so the stop stays requested and the count goes no lower.
  bool StopRequested() const override { return left_ <= 0 || --left_ <= 0; }

 private:
  // Mutable because the const StopRequested counts down.
  mutable int left_;
};

TEST_F(HeadlessProgress, StopInTheLastListingEndsAsAStoppedRun) {
  dir.Write("OUT2.LST", "LAST NIGHT\r\n");
  dir.Write("TARNODIR.FAR", "OLD AREAS\r\n");
  // The first listing, then none or a few lines of the second: the stop cuts the last
  // listing.
  for (int calls : {44, 48}) {
    SCOPED_TRACE(calls);
    test::SnapshotKeyboard no_keys;
    StopAfter stopping(calls);
    Console stopping_console(stopping, no_keys, clock);
    Converter program(stopping_console);
    program.headless = true;
    EXPECT_EQ(RunConverter(program, {"/B"}), 1);
    EXPECT_EQ(stopping_console.Screen().RowText(12).find("TARNODIR Done"), std::string::npos);
    EXPECT_EQ(dir.Read("OUT2.LST"), "LAST NIGHT\r\n");
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OLD AREAS\r\n");
    ASSERT_EQ(program.state.errorLines.size(), 1u);
    EXPECT_EQ(program.state.errorLines[0],
              "no listing was replaced: every old listing and TARNODIR.FAR are as they were "
              "(1 listing written before the end, left unused)");
    // The first listing was whole, but a batch replaces all of its outputs or none.
    EXPECT_FALSE(dir.Exists("OUT1.LST"));
  }
}

TEST_F(HeadlessProgress, DirectoryRunLeavesOutNamesThatAreNotDosNames) {
  keys.Type("d:\\files\rdir.lst\rn");
  ASSERT_EQ(Run({"/D", "/Q"}), 0);
  const std::string listing = dir.Read("DIR.LST");
  EXPECT_NE(listing.find("D:\\FILES\\ONE.ZIP"), std::string::npos);
  EXPECT_NE(listing.find("D:\\FILES\\TWO.TXT"), std::string::npos);
  EXPECT_EQ(listing.find("long"), std::string::npos);
  EXPECT_EQ(listing.find("TOOLONG"), std::string::npos);
  // Searching for the first two parts finds the name whole or cut to a single extension.
  EXPECT_EQ(listing.find("A.B"), std::string::npos);
  const std::string files = dir.Path() + "/cd/FILES/";
  // The messages come in byte order, capitals before small letters, so "long name.zip" is last.
  // The host path keeps the case of the name on disc.
  EXPECT_EQ(
      state().errorLines,
      (std::vector<std::string>{
          "D:\\FILES\\A.B.C (" + files + "A.B.C): not a DOS file name, left out of the listing",
          "D:\\FILES\\TOOLONGNAME.ZIP (" + files +
              "TOOLONGNAME.ZIP): not a DOS file name, left out of the listing",
          "D:\\FILES\\long name.zip (" + files +
              "long name.zip): not a DOS file name, left out of the listing"}));
}

TEST(DosFileName, EightDotThreeWithoutBlanks) {
  const struct {
    const char* name;
    bool dos;
  } cases[] = {
      {"A", true},          {"ABCDEFGH.ZIP", true}, {"readme.txt", true}, {"A.", false},
      {"ABCDEFGHI", false}, {"A.ZIPX", false},      {"A.B.C", false},     {"MY FILE.ZIP", false},
      {".HIDDEN", false},   {"\x80\x81.\x82", true}};
  // Letter case does not matter and bytes above 127 are accepted. A dot needs one to three
  // characters after it and at least one before it, so "A." and ".HIDDEN" both fail.
  for (const auto& c : cases) EXPECT_EQ(IsDosFileName(c.name), c.dos) << c.name;
}

}  // namespace
}  // namespace tarno
