// SPDX-License-Identifier: MIT
#include "converter/directory_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/dos/text_file.h"
#include "support/converter_fixture.h"
#include "support/file_dates.h"
#include "support/listing_text.h"

namespace tarno {
namespace {

using test::AllAttributes;
using test::BlankHeaderBox;
using test::Cells;
using test::Repeat;

// Each date is set after the last write to its file, since writing or truncating changes the
// modification time. The assertion returns only from this helper, so after a failure the caller
// still runs on.
void SetDate(const std::string& path, int year, int month, int day) {
  ASSERT_TRUE(test::SetLocalDate(path, year, month, day)) << path;
}

class DirectoryRun : public test::ConverterProgramTest {
 protected:
  void SetUp() override {
    ConverterProgramTest::SetUp();
    dir.MakeDirectory("croot/files/subdir");
    dir.Write("croot/files/GAME.ZIP", Repeat('g', 123456));
    SetDate(dir / "croot/files/GAME.ZIP", 1995, 3, 7);
    dir.Write("croot/files/empty.txt", "");
    dir.Write("croot/files/.hidden", "secret");
    dir.Write("croot/files/subdir/inner.txt", "inner");
    dir.Write("croot/files/new.txt", "new");
    SetDate(dir / "croot/files/new.txt", 2001, 11, 30);
    const std::string big = dir / "croot/files/big.bin";
    dir.Write("croot/files/big.bin", "");
    ASSERT_EQ(truncate(big.c_str(), 123456789), 0);  // sparse: no disk used
    SetDate(big, 1999, 12, 31);
    dir.Write("croot/ROOT.TXT", "root");
    SetDate(dir / "croot/ROOT.TXT", 1996, 6, 14);
    drive_ = std::make_unique<test::DriveMapping>('C', dir / "croot");
  }
  // Made in SetUp once the tree exists. As a member of the derived class it is destroyed before
  // the base fixture's scratch directory.
  std::unique_ptr<test::DriveMapping> drive_;
};

// All answers are queued before Run, in the order of the prompts, so a new or moved prompt shifts
// every later key.
TEST_F(DirectoryRun, ListsOrdinaryFilesWithTheirSizeAndDate) {
  keys.Type("c\rc:\\files\r");  // one character is refused
  keys.Type("o\rdir.lst\r");
  keys.Type("\ryn");  // empty area, accepted, not described
  keys.Type("y");     // More DIR Files?
  // Sits between the two passes, to catch the first pass's answers after "More DIR Files?" has
  // been answered with y.
  keys.Snapshot();
  keys.Type("c:\rroot.lst\r\ryn");
  keys.Type("n");

  ASSERT_EQ(Run({"/d"}), 0) << note;
  // Three each: the refused one-character answer, its replacement, and the second pass.
  EXPECT_EQ(TimesAsked("DOS Directory Path  "), 3);
  EXPECT_EQ(TimesAsked("Output DIR Listing  "), 3);

  // Sorted by name; 0 bytes, the hidden file and the subdirectory are left out. A size
  // of 9 digits is written whole.
  EXPECT_EQ(dir.Read("DIR.LST"), BlankHeaderBox() +
                                     "C:\\FILES\\GAME.ZIP       123456 03-07-95 GAME.ZIP    \r\n"
                                     "C:\\FILES\\big.bin      123456789 12-31-99 big.bin     \r\n"
                                     "C:\\FILES\\new.txt             3 11-30-01 new.txt     \r\n");
  EXPECT_EQ(dir.Read("ROOT.LST"),
            BlankHeaderBox() + "C:\\ROOT.TXT            4 06-14-96 ROOT.TXT    \r\n");
  // Three entries in DIR.LST and one in ROOT.LST, with a pause of 10 ms each.
  EXPECT_EQ(clock.PausedMilliseconds(), 4 * 10);

  // Labels fill columns 1 to 20, so answers begin at column 21. Those of the finished pass have
  // attribute 0x78, those of the current one 0x71.
  const ScreenBuffer& dimmed = keys.snapshots.at(0);
  EXPECT_EQ(Cells(dimmed, 21, 15, 12), "C:\\FILES\\*.*");
  EXPECT_TRUE(AllAttributes(dimmed, 21, 15, 12, 0x78));
  EXPECT_EQ(Cells(dimmed, 21, 17, 7), "DIR.LST");
  EXPECT_TRUE(AllAttributes(dimmed, 21, 19, 30, 0x78));

  const ScreenBuffer& s = screen();
  EXPECT_EQ(Cells(s, 1, 15, 26), "DOS Directory Path  C:\\*.*");
  EXPECT_TRUE(AllAttributes(s, 21, 15, 6, 0x71));
  EXPECT_EQ(Cells(s, 1, 19, 50), "Processing File(s)  ROOT.TXT            4 06-14-96");
  EXPECT_TRUE(AllAttributes(s, 21, 19, 30, 0x71));
  EXPECT_EQ(s.RowUtf8(12), "More DIR Files? Y/N");
  EXPECT_EQ(s.CursorRow(), 24);
  EXPECT_TRUE(s.CursorVisible());
}

// Calls ListDirectoryEntries without the prompts, so OUT.LST holds entry lines alone, with no
// header box.
class DirectoryEntries : public DirectoryRun {
 protected:
  void SetUp() override {
    DirectoryRun::SetUp();
    StartConverter(converter, {});
    ASSERT_EQ(state().outputListing.Create("OUT.LST"), 0);
  }
  // Sets the two path fields that the prompts would otherwise fill. SetUp creates the listing once
  // and it is closed here, so a test gets its entries from the first call.
  std::string Listed(const std::string& typed) {
    state().cdRomPath = typed;
    state().sourceListingName = typed + "\\*.*";
    ListDirectoryEntries(converter);
    state().outputListing.Close();
    return dir.Read("OUT.LST");
  }
};

TEST_F(DirectoryEntries, PathEndingInABackslashIsUsedAsTyped) {
  // The separator is added regardless, hence the doubled backslash in the entry.
  EXPECT_EQ(Listed("C:\\FILES\\").substr(0, 20), "C:\\FILES\\\\GAME.ZIP  ");
}

TEST_F(DirectoryEntries, MissingDirectoryListsNothing) {
  EXPECT_EQ(Listed("C:\\NOTHERE"), "");
  EXPECT_EQ(Listed("Q:\\UNMAPPED"), "");
}

TEST_F(DirectoryEntries, FileThatCannotBeOpenedIsLeftOut) {
  TextFile holder;  // another writer holds it locked
  // The file on disk is new.txt, so this relies on DOS names matching without regard to case. The
  // holder must stay open until the listing is done.
  ASSERT_EQ(holder.OpenAppend("C:\\FILES\\NEW.TXT"), 0);
  state().options.quick = true;
  const std::string listed = Listed("C:\\FILES");
  EXPECT_EQ(listed.find("new.txt"), std::string::npos) << listed;
  EXPECT_NE(listed.find("big.bin"), std::string::npos) << listed;
  EXPECT_EQ(clock.PausedMilliseconds(), 0) << "quick: no pause per entry";
}

// Raises the stop flag at the first pause, as a Ctrl+C during the listing would.
class StopAtFirstPause : public ConsoleBackend {
 public:
  // A forced Present counts as the pause. The flag then stays up, whatever later calls pass.
  void Present(const ScreenBuffer&, bool force) override { stopped_ = stopped_ || force; }
  bool StopRequested() const override { return stopped_; }

 private:
  bool stopped_ = false;
};

TEST_F(DirectoryEntries, StopSignalEndsBetweenEntries) {
  StopAtFirstPause stopping;
  // Shares the fixture's keys and clock but has its own backend, so it needs a Converter of its
  // own.
  Console halting(stopping, keys, clock);
  Converter program(halting);
  StartConverter(program, {});
  ASSERT_EQ(program.state.outputListing.Create("STOPPED.LST"), 0);
  program.state.cdRomPath = "C:\\FILES";
  program.state.sourceListingName = "C:\\FILES\\*.*";
  EXPECT_THROW(ListDirectoryEntries(program), ProgramHalt);
  program.state.outputListing.Close();
  // GAME.ZIP comes first because capitals sort before small letters. Its line is complete, and
  // big.bin, the next entry, is never written.
  EXPECT_EQ(dir.Read("STOPPED.LST"), "C:\\FILES\\GAME.ZIP       123456 03-07-95 GAME.ZIP    \r\n");
}

}  // namespace
}  // namespace tarno
