// SPDX-License-Identifier: MIT
#include "converter/conversion_pass.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/drive_back_end.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/testing/fake_clock.h"
#include "common/testing/scripted_keys.h"
#include "common/text/blanks.h"
#include "common/text/listing_line.h"
#include "converter/listing_header.h"
#include "converter/source_line.h"
#include "support/child_process.h"
#include "support/file_dates.h"
#include "support/listing_text.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::EntryStart;
using test::kWorkedOutput;
using test::kWorkedSource;
using test::Lines;

const std::string kPassPrefix(32, ' ');

// Keeps what the screen showed at every pause (the console presents before it waits).
class PauseRecorder : public ConsoleBackend {
 public:
  void Present(const ScreenBuffer& screen, bool force) override {
    if (!force) return;
    frames.push_back(screen);
    if (onFirstPause && frames.size() == 1) onFirstPause();
  }
  bool StopRequested() const override { return stop || (stopAtAsk > 0 && ++asked >= stopAtAsk); }
  std::vector<ScreenBuffer> frames;
  std::function<void()> onFirstPause;
  bool stop = false;
  int stopAtAsk = 0;  // a stop from this ask on (0: none)
  mutable int asked = 0;
};

class ConversionPass : public ::testing::Test {
 protected:
  void SetUp() override {
    state().continuationPrefix = kPassPrefix;
    state().spinnerPhase = 1;
  }

  ConverterState& state() { return converter_.state; }
  ScreenBuffer& screen() { return console_.Screen(); }

  // Opens the source and a fresh output, skips, optionally writes the drawn header,
  // converts and closes both; returns the output listing.
  std::string Convert(const std::string& source, bool header = false, int skip = 0) {
    dir_.Write("SRC.LST", source);
    EXPECT_EQ(state().sourceListing.OpenRead(dir_ / "SRC.LST"), 0);
    EXPECT_EQ(state().outputListing.Create(dir_ / "OUT.LST"), 0);
    state().skipCount = static_cast<std::int16_t>(skip);
    SkipLines(converter_);
    if (header) WriteListingHeader(converter_);
    ConvertListing(converter_);
    state().sourceListing.Close();
    state().outputListing.Close();
    return dir_.Read("OUT.LST");
  }

  test::ScratchDirectory dir_;
  PauseRecorder backend_;
  ScriptedKeyboard keys_;
  FakeClock clock_;
  Console console_{backend_, keys_, clock_};
  Converter converter_{console_};
};

TEST_F(ConversionPass, WorkedExampleByteForByte) {
  state().cdRomPath = "D:\\UTIL\\";
  EXPECT_EQ(Convert(kWorkedSource), kWorkedOutput);
  EXPECT_EQ(clock_.PausedMilliseconds(), 20);  // 10 ms for each entry
  EXPECT_FALSE(state().firstEntryShown);
  EXPECT_FALSE(state().descriptionState.pending);
  EXPECT_FALSE(state().descriptionState.entryLineOpen);
}

// Far more than one write buffer of entry lines, those in the middle of a buffer and
// those across its end alike. Names of every length and short dates shift the lines
// against the buffer's end.
TEST_F(ConversionPass, ManyEntriesAcrossWriteBuffers) {
  state().cdRomPath = "D:\\UTIL\\";
  state().options.quick = true;
  std::string source;
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    const std::string name = std::string("FILENAME.ZIP").substr(0, 1 + i % 12);
    const std::string size = std::to_string(i);
    // A line that ends in a short date: the date is its description as well.
    const bool short_date = i % 9 == 0;
    const std::string date = short_date ? "1-2-95" : "01-02-95";
    const std::string description = short_date ? date : "Entry number " + std::to_string(i);
    source.append(name).append("  ").append(size).append("  ").append(date);
    if (!short_date) source.append("  ").append(description);
    source.append("\r\n");
    expected.append(EntryStart("D:\\UTIL\\", name, size, date))
        .append(" ")
        .append(description)
        .append("\r\n");
  }
  const std::string output = Convert(source);
  ASSERT_GT(output.size(), std::size_t{2} << 20);
  EXPECT_TRUE(output == expected)
      << "the outputs part at byte "
      << std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first -
             output.begin();
}

TEST_F(ConversionPass, QuickDropsOnlyThePause) {
  state().cdRomPath = "D:\\UTIL\\";
  const std::string paced = Convert(kWorkedSource);
  const ScreenBuffer paced_screen = screen();

  PauseRecorder backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  Converter quick(console);
  quick.state.continuationPrefix = kPassPrefix;
  quick.state.spinnerPhase = 1;
  quick.state.cdRomPath = "D:\\UTIL\\";
  quick.state.options.quick = true;
  dir_.Write("SRC.LST", kWorkedSource);
  ASSERT_EQ(quick.state.sourceListing.OpenRead(dir_ / "SRC.LST"), 0);
  ASSERT_EQ(quick.state.outputListing.Create(dir_ / "QUICK.LST"), 0);
  ConvertListing(quick);
  quick.state.outputListing.Close();

  EXPECT_EQ(dir_.Read("QUICK.LST"), paced);
  EXPECT_EQ(clock.PausedMilliseconds(), 0);
  EXPECT_TRUE(backend.frames.empty());
  EXPECT_EQ(console.Screen().Cells(), paced_screen.Cells());
}

TEST_F(ConversionPass, SkippedAndBlankLinesOnlyLeaveTheScreenAlone) {
  const ScreenBuffer before = screen();
  const std::string out = Convert("HEADER 1 2 3\r\nSECOND LINE OF IT\r\n\r\n   \r\n\r\n", true, 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 8);  // the header block alone
  EXPECT_EQ(out.substr(out.size() - 3), ";\r\n");
  EXPECT_EQ(screen().Cells(), before.Cells());
  EXPECT_EQ(clock_.PausedMilliseconds(), 0);
}

TEST_F(ConversionPass, SourceEndings) {
  state().cdRomPath = "E:\\";
  struct Case {
    std::string source;
    std::vector<std::string> descriptions;  // the entry lines' descriptions, in order
  };
  const Case cases[] = {
      // A last line without a line end converts like any other.
      {"A.ZIP 1 01-01-95 First\r\nB.ZIP 2 01-01-95 Last", {"First", "Last"}},
      // Ctrl-Z ends the source; what follows it is never read.
      {"A.ZIP 1 01-01-95 First\r\n\x1A"
       "B.ZIP 2 01-01-95 After",
       {"First"}},
      // Unix and old Mac line ends.
      {"A.ZIP 1 01-01-95 First\nB.ZIP 2 01-01-95 Second\rC.ZIP 3 01-01-95 Third\n",
       {"First", "Second", "Third"}},
      // Headings, rules and blank lines between entries are passed over.
      {"Heading\r\n-----\r\nA.ZIP 1 01-01-95 First\r\n\r\n  \x01  \r\nB.ZIP 2 01-01-95 Two\r\n",
       {"First", "Two"}},
  };
  for (const Case& c : cases) {
    const std::string out = Convert(c.source);
    std::vector<std::string> got;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) got.push_back(line.substr(48));
    std::vector<std::string> want;
    for (const std::string& d : c.descriptions) want.push_back(d + "\r");
    EXPECT_EQ(got, want) << "source: '" << c.source << "'";
  }
}

TEST_F(ConversionPass, ContinuationBeforeTheFirstEntry) {
  const std::string out = Convert(
      "  A short note before any file\r\n"
      "A.ZIP 1 01-01-95 Desc\r\n");
  // No entry line to complete: a continuation line, never a bare one.
  EXPECT_EQ(out, Lines({";" + std::string(32, ' ') + "A short note before any file",
                        EntryStart("", "A.ZIP", "1", "01-01-95") + " Desc"}));
}

TEST_F(ConversionPass, HeaderThenFirstLine) {
  state().areaDescription = std::string(21, ' ');
  state().descriptionLine1 = std::string(56, ' ');
  state().descriptionLine2 = std::string(56, ' ');
  const std::string out = Convert("skipped 1 2 3\r\nA.ZIP 1 01-01-95 Desc\r\n", true, 1);
  std::istringstream lines(out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 9u);
  EXPECT_EQ(got[7], ";\r");
  EXPECT_EQ(got[8], EntryStart("", "A.ZIP", "1", "01-01-95") + " Desc\r");
}

TEST_F(ConversionPass, TitleCaseTouchesDescriptionsOnly) {
  state().options.titleCase = true;
  const std::string out = Convert(
      "a.zip 1,234 01-15-95 THE BEST OF A GAME\r\n"
      "   AND A X-RAY TOOL\r\n");
  EXPECT_EQ(out, Lines({EntryStart("", "A.ZIP", "1,234", "01-15-95") +
                        " The Best Of a Game And a X-ray Tool"}));
}

TEST_F(ConversionPass, SkipLinesCounts) {
  struct Case {
    int skip;
    std::size_t entries;
  };
  const Case cases[] = {{0, 3}, {1, 2}, {3, 0}, {50, 0}, {-5, 3}};
  for (const Case& c : cases) {
    const std::string out = Convert(
        "A.ZIP 1 01-01-95 a\r\nB.ZIP 2 01-01-95 b\r\nC.ZIP 3 01-01-95 c\r\n", false, c.skip);
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), c.entries)
        << "skip " << c.skip;
  }
}

// The screen during a pass, on the cell buffer.
TEST_F(ConversionPass, ScreenDuringThePass) {
  state().cdRomPath = "D:\\UTIL\\";
  // A mark on the prompt row at the first pause must survive the later entries: the
  // labels are drawn once a pass, on its first entry line.
  backend_.onFirstPause = [this] { console_.PutCells(40, 11, 0x4E, "MARK"); };
  Convert(kWorkedSource);
  ASSERT_EQ(backend_.frames.size(), 2u);

  const ScreenBuffer& first = backend_.frames[0];
  EXPECT_EQ(first.RowText(21).substr(0, 50), "Processing File(s)  PKZ204G.EXE    202574 02-01-93");
  EXPECT_EQ(first.RowText(12).substr(0, 31), "TARNODIR Slicing ...and Dicing!");
  for (int column = 1; column <= 31; ++column) EXPECT_EQ(first.AttrAt(column, 12), 0x0A);
  for (int column = 1; column <= 20; ++column) EXPECT_EQ(first.AttrAt(column, 21), 0x0A);
  for (int column = 21; column <= 50; ++column) EXPECT_EQ(first.AttrAt(column, 21), 0x71);
  EXPECT_EQ(first.CharAt(33, 12), '/');
  EXPECT_EQ(first.AttrAt(33, 12), 0x0F);

  const ScreenBuffer& last = backend_.frames[1];
  EXPECT_EQ(last.RowText(21).substr(20, 30), "README.TXT       1024 01-15-95");
  EXPECT_EQ(last.CharAt(33, 12), 0xC4);
  EXPECT_EQ(screen().RowText(12).substr(40, 4), "MARK");
  EXPECT_EQ(screen().CursorRow(), 12);  // behind the spinner

  // A shorter date leaves the rest of the field blank.
  backend_.frames.clear();
  Convert("X.Y 5 1-1 z\r\n");
  EXPECT_EQ(backend_.frames.at(0).RowText(21).substr(20, 30),
            PadName("X.Y") + " " + AlignSize("5") + " 1-1 z" + "   ");
  // The entry in blue on light grey; the cells it leaves keep the blanking's colour
  // (light green, current since the labels).
  for (int column = 21; column <= 47; ++column)
    EXPECT_EQ(backend_.frames[0].AttrAt(column, 21), 0x71);
  for (int column = 48; column <= 50; ++column)
    EXPECT_EQ(backend_.frames[0].AttrAt(column, 21), 0x7A);
  EXPECT_EQ(backend_.frames[0].AttrAt(51, 21), 0x07);
}

// A stop signal (SIGINT, SIGTERM) ends the pass after the entry in hand; what it
// held is written, so the listing ends with a whole line.
TEST_F(ConversionPass, StopEndsThePassInOrder) {
  backend_.onFirstPause = [this] { backend_.stop = true; };
  const std::string out = Convert("A.ZIP 1 01-01-95 " + std::string(30, 'a') +
                                  "\r\n  more words\r\n"
                                  "B.ZIP 2 01-01-95 b\r\n");
  EXPECT_EQ(out, Lines({EntryStart("", "A.ZIP", "1", "01-01-95") + " " + std::string(30, 'a')}));
  EXPECT_FALSE(state().firstEntryShown);
  EXPECT_TRUE(state().reports.lines.back().ends_with("; stopped before the end of the source"))
      << state().reports.lines.back();
}

// A stop deep in a long listing, read buffer after buffer: the lines before it are
// converted, as a listing of only those lines is, the last one taken stays the source
// line, and the pass says it stopped.
TEST_F(ConversionPass, StopDeepInALongListingEndsAfterTheLineInHand) {
  state().options.quick = true;
  std::vector<std::string> lines;
  lines.reserve(10000);
  for (int i = 0; i < 10000; ++i)
    lines.push_back("F" + std::to_string(i) + ".ZIP  " + std::to_string(i) + "  01-02-95  Entry " +
                    std::to_string(i) + "\r\n");
  auto first = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += lines[static_cast<std::size_t>(i)];
    return text;
  };
  for (const int stop_at : {2, 4097, 4098, 8193, 9999}) {
    SCOPED_TRACE(stop_at);
    const std::string expected = Convert(first(stop_at - 1));
    backend_.asked = 0;
    backend_.stopAtAsk = stop_at;
    EXPECT_EQ(Convert(first(10000)), expected);
    backend_.stopAtAsk = 0;
    const std::string& last = lines[static_cast<std::size_t>(stop_at - 2)];
    EXPECT_EQ(state().sourceLine.View(), CleanListingLine(last.substr(0, last.size() - 2)));
    EXPECT_TRUE(state().reports.lines.back().ends_with("; stopped before the end of the source"));
  }
}

// A source whose read fails once `fail_at` bytes have been given.
class FailingReader : public FileReader {
 public:
  FailingReader(std::string bytes, std::size_t fail_at)
      : bytes_(std::move(bytes)), failAt_(fail_at) {}
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    if (at_ >= failAt_) return dos_error::kDiskRead;
    got = std::min({size, std::size_t{4000}, failAt_ - at_});
    std::memcpy(buffer, bytes_.data() + at_, got);
    at_ += got;
    return dos_error::kNone;
  }
  int Rewind() override { return dos_error::kDiskRead; }
  int Seek(std::uint64_t) override { return dos_error::kDiskRead; }
  int Info(EntryInfo&) const override { return dos_error::kNone; }
  int CopyTo(int, const CopyCancel&) override { return dos_error::kAccessDenied; }
  bool IsHostFile(dev_t, ino_t) const override { return false; }

 private:
  std::string bytes_;
  std::size_t failAt_;
  std::size_t at_ = 0;
};

// A read that fails deep in the source reaches the caller, with its number and the
// file's name, once every whole line before it has been converted.
TEST_F(ConversionPass, AReadErrorComesAfterEveryLineBeforeIt) {
  state().options.quick = true;
  std::string source;
  for (int i = 0; i < 20000; ++i)
    source += "F" + std::to_string(i) + ".ZIP  " + std::to_string(i) + "  01-02-95  Entry " +
              std::to_string(i) + "\r\n";
  const std::string whole = Convert(source);
  const std::size_t fail_at = source.size() * 3 / 4;
  const auto before =
      static_cast<std::uint64_t>(std::count(source.data(), source.data() + fail_at, '\n'));
  state().sourceListing.OpenReader(std::make_unique<FailingReader>(source, fail_at), "SRC.LST");
  ASSERT_EQ(state().outputListing.Create(dir_ / "OUT.LST"), 0);
  try {
    ConvertListing(converter_);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), dos_error::kDiskRead);
    EXPECT_EQ(error.What(), "reading SRC.LST");
  }
  state().sourceListing.Close();
  state().outputListing.Close();
  EXPECT_EQ(state().reports.current.entries, before);
  const std::string output = dir_.Read("OUT.LST");
  EXPECT_GT(output.size(), whole.size() / 2);
  EXPECT_TRUE(whole.starts_with(output));
}

TEST_F(ConversionPass, SpinnerContinuesAcrossPasses) {
  const std::string two = "A.ZIP 1 01-01-95 a\r\nB.ZIP 2 01-01-95 b\r\n";
  Convert(two);
  // Between passes the caller asks its questions on the prompt row.
  console_.GotoXY(1, 12);
  console_.ClrEol();
  Convert(two);
  Convert(two);
  std::string spins;
  for (const ScreenBuffer& frame : backend_.frames)
    spins += static_cast<char>(frame.CharAt(33, 12));
  EXPECT_EQ(spins, "/\xC4\\/\xC4\\");
  // The second pass drew its labels again after the prompt row was cleared.
  EXPECT_EQ(backend_.frames[2].RowText(12).substr(0, 31), "TARNODIR Slicing ...and Dicing!");
}

TEST(DosDateText, TableOfStamps) {
  auto pack = [](int y, int mo, int d) {
    return static_cast<std::uint32_t>(((y - 1980) << 25) | (mo << 21) | (d << 16));
  };
  const std::pair<std::uint32_t, std::string> cases[] = {
      {pack(1995, 3, 7), "03-07-95"},           {pack(2001, 12, 31), "12-31-01"},
      {pack(1980, 1, 1), "01-01-80"},           {pack(2107, 10, 9), "10-09-07"},
      {pack(2000, 2, 29) | 0xBF7D, "02-29-00"},  // the time of day plays no part
  };
  for (const auto& [stamp, text] : cases) EXPECT_EQ(DosDateText(stamp), text) << std::hex << stamp;
}

class LookUp : public ConversionPass {
 protected:
  void SetUp() override {
    ConversionPass::SetUp();
    dir_.MakeDirectory("cd/util");
    drive_ = std::make_unique<test::DriveMapping>('D', dir_ / "cd");
    state().options.lookUpOnCdRom = true;
    state().cdRomPath = "D:\\UTIL\\";
  }
  // A file of `size` bytes (sparse) dated at noon local time of the day given.
  void MakeFile(const std::string& name, off_t size, int year, int month, int day) {
    const std::string path = dir_ / ("cd/util/" + name);
    dir_.Write("cd/util/" + name, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    ASSERT_TRUE(test::SetLocalDate(path, year, month, day));
  }
  std::unique_ptr<test::DriveMapping> drive_;
};

TEST_F(LookUp, SizeAndDateComeFromTheFiles) {
  MakeFile("game.zip", 123456, 1995, 3, 7);
  MakeFile("big.dat", 123456789, 2001, 1, 2);
  MakeFile(".hidden", 10, 1995, 3, 7);
  const std::string out = Convert(
      "GAME.ZIP 999 12-12-99 A game\r\n"
      "BIG.DAT Huge data\r\n"
      "MISSING.ZIP 1 01-01-95 Not there\r\n"
      ".HIDDEN 5 Hidden one\r\n");
  const std::string path = "D:\\UTIL\\";
  EXPECT_EQ(out,
            Lines({
                EntryStart(path, "GAME.ZIP", "123456", "03-07-95") + " 999 12-12-99 A game",
                EntryStart(path, "BIG.DAT", "23456789", "01-02-01") + " Huge data",
                EntryStart(path, "MISSING.ZIP", "00000000", "00-00-00") + " 1 01-01-95 Not there",
                EntryStart(path, ".HIDDEN", "00000000", "00-00-00") + " 5 Hidden one",
            }));
  // The screen shows the looked-up fields.
  EXPECT_EQ(backend_.frames.at(0).RowText(21).substr(20, 30),
            PadName("GAME.ZIP") + "   123456 03-07-95");
}

// A file this program may not read gets the placeholders, though the directory gives
// its size and date; a file that another program holds open for writing is looked up
// as any other (nothing on a CD-ROM is locked, so no lock is asked).
TEST_F(LookUp, AFileThatCannotBeReadGetsThePlaceholders) {
  MakeFile("shut.zip", 5, 1995, 3, 7);
  MakeFile("busy.zip", 7, 1996, 4, 8);
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "cd").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "cd/util").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir_ / "cd/util/shut.zip").c_str(), 0), 0);
  TextFile writer;
  ASSERT_EQ(writer.OpenAppend(dir_ / "cd/util/busy.zip"), 0);
  const int result = test::RunInChild(
      [this] {
        ListingEntry& entry = state().entry;
        entry.rawName = "SHUT.ZIP";
        if (LookUpOnCdRom(state().cdRomLookUp, state().cdRomPath.View(), entry)) return 1;
        if (entry.size != "00000000" || entry.date != "00-00-00" ||
            entry.sizeColumn != " 00000000" || entry.dateColumn != " 00-00-00")
          return 2;
        entry.rawName = "BUSY.ZIP";
        if (!LookUpOnCdRom(state().cdRomLookUp, state().cdRomPath.View(), entry)) return 3;
        if (entry.size != "       7" || entry.date != "04-08-96") return 4;
        return 0;
      },
      true);
  writer.Close();
  if (result == test::kChildCannotDrop) GTEST_SKIP() << "needs root, to drop to an ordinary user";
  EXPECT_EQ(result, 0);
}

// Whatever the CD-ROM path and the name hold, the look-up finds what the search for
// the whole path finds: a path without a separator at its end, a bare drive, a name
// in a directory below, a name in another letter case, a wildcard (which no open
// ever found), a directory that is not there.
TEST_F(LookUp, EveryPathIsLookedUpAsTheSearchForItFinds) {
  MakeFile("game.zip", 11, 1995, 3, 7);
  dir_.Write("cd/utilx.dat", std::string(12, 'x'));
  dir_.MakeDirectory("cd/util/sub");
  dir_.Write("cd/util/sub/in.txt", "inner");
  dir_.Write("cd/top.txt", "top file");
  const struct {
    const char* path;
    const char* name;
    const char* size;  // "" for the placeholders
  } cases[] = {
      {"D:\\UTIL\\", "GAME.ZIP", "11"},  {"D:\\UTIL\\", "Game.Zip", "11"},
      {"D:\\UTIL", "X.DAT", "12"},       {"D:", "TOP.TXT", "8"},
      {"D:\\", "TOP.TXT", "8"},          {"D:\\UTIL\\", "SUB\\IN.TXT", "5"},
      {"D:\\UTIL\\", "GAME.*", ""},      {"D:\\UTIL\\", "GAM?.ZIP", ""},
      {"D:\\UTIL\\", "SUB", ""},         {"D:\\NOWHERE\\", "GAME.ZIP", ""},
      {"D:\\UTIL\\", "MISSING.ZIP", ""}, {"D:\\UTIL\\", "SUB\\NONE.TXT", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + c.name);
    ListingEntry& entry = state().entry;
    entry.rawName = c.name;
    const bool found = LookUpOnCdRom(state().cdRomLookUp, c.path, entry);
    EXPECT_EQ(found, *c.size != '\0');
    EXPECT_EQ(std::string(TrimLeadingBlanks(entry.size.View())), *c.size ? c.size : "00000000");
  }
}

// A failed write of the output is not swallowed: the run-time error reaches the caller.
TEST_F(ConversionPass, WriteFailurePropagates) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  std::string source;
  for (int i = 0; i < 5000; ++i) source += "A.ZIP 1 01-01-95 " + std::string(40, 'x') + "\r\n";
  dir_.Write("SRC.LST", source);
  state().options.quick = true;
  ASSERT_EQ(state().sourceListing.OpenRead(dir_ / "SRC.LST"), 0);
  if (state().outputListing.Create("/dev/full") != 0) GTEST_SKIP() << "needs a writable /dev/full";
  EXPECT_THROW(ConvertListing(converter_), RunTimeError);
}

}  // namespace
}  // namespace tarno
