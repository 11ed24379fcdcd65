// SPDX-License-Identifier: MIT
// A whole disc to BBS areas in two commands, through the real program: tarnodir /S
// writes a configuration with the switches each listing needs and one listing for
// each directory, and tarnodir /B /Q makes one area of each directory, a master index
// giving one area per section. The small disc here is shaped like the real ones: a
// master index of three sections, one of them also covered by the FILES.BBS of its
// own directory, a FILES.PCB beside a FILES.BBS with a Ctrl-Z inside it, and banners.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/file_dates.h"
#include "support/scratch_directory.h"
#include "support/zip_archive.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::RunHeadless;

const std::string kIndexRule = "--------------------------------------\r\n";
const std::string kIndexColumns =
    "Name             Size    Date    Description\r\n"
    "------------     ----    ----    -----\r\n";

const std::string kMasterIndex =
    "Games collection\r\npath: \\games\r\n" + kIndexRule + kIndexColumns +
    "PACMAN.ZIP        100  01-02-93  Yellow round eater\r\n"
    "                               | of dots\r\n"
    "GHOST.ZIP         200  01-02-93  \r\n" +
    kIndexRule + "Utilities\r\npath: \\util\r\n" + kIndexRule + kIndexColumns +
    "TOOL.COM          300  01-02-93  A tool\r\n" + kIndexRule + "Text files\r\nPATH: \\text\r\n" +
    kIndexRule + kIndexColumns +
    "README.TXT        400  01-02-93  Read me first\r\n"
    "GONE.TXT          500  01-02-93  Not on the disc\r\n";

// The files of the disc, each with its size and date.
struct DiscFile {
  const char* path;
  std::size_t size;
  const char* date;  // as the entry line shows it
};
const DiscFile kDiscFiles[] = {
    {"GAMES/PACMAN.ZIP", 3, "03-04-94"}, {"GAMES/GHOST.ZIP", 5, "03-04-94"},
    {"UTIL/TOOL.COM", 7, "03-04-94"},    {"UTIL/ZIP.EXE", 9, "03-04-94"},
    {"TEXT/README.TXT", 11, "03-04-94"}, {"PCB/A.ZIP", 13, "03-04-94"},
    {"PCB/B.ZIP", 15, "03-04-94"},       {"PCB/C.ZIP", 17, "03-04-94"},
};

class DiscAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
    dir.Write("cd/00-INDEX.TXT", kMasterIndex);
    for (const DiscFile& file : kDiscFiles) {
      dir.Write(std::string("cd/") + file.path, std::string(file.size, 'x'));
      ASSERT_TRUE(test::SetLocalDate(dir / (std::string("cd/") + file.path), 1994, 3, 4));
    }
    // The FILES.BBS of a directory the index covers too: it names more of its files.
    dir.Write("cd/UTIL/FILES.BBS",
              " CP/M CD-ROM banner\r\n path: \\util\r\n"
              "TOOL.COM     A tool, better described\r\nZIP.EXE      The packer\r\n");
    // A FILES.PCB beside a FILES.BBS; the PCB names more, but a Ctrl-Z in its line 3
    // hides the entry after it.
    dir.Write("cd/PCB/FILES.BBS", "A.ZIP        first\r\n");
    dir.Write("cd/PCB/FILES.PCB",
              "A.ZIP              1  06-07-93  first\r\n"
              "B.ZIP              2  06-07-93  second\r\n"
              "                               | more\x1A"
              "C.ZIP              3  06-07-93  third\r\n");
  }
  test::ScratchDirectory dir;
};

std::vector<std::string> AreaLines(const std::string& text, const char* end = "\r\n") {
  std::vector<std::string> lines;
  std::size_t at = 0;
  const std::string_view separator = end;
  while (at < text.size()) {
    std::size_t next = text.find(separator, at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
    at = next + separator.size();
  }
  return lines;
}

// An entry line as the batch run writes it, size and date from the disc.
std::string EntryLine(const std::string& path, const std::string& name, std::size_t size,
                      const std::string& description) {
  std::string padded = name + std::string(12 - name.size(), ' ');
  std::string digits = std::to_string(size);
  std::string line =
      path + padded + "  " + std::string(8 - digits.size(), ' ') + digits + " 03-04-94 " + padded;
  if (!description.empty()) line += " " + description;
  return line + "\r\n";
}

// Columns of a line of standard output (UTF-8).
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

// Standard output with the report lines joined again where they were fitted to 80
// columns.
std::string Unwrapped(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  return text;
}

const std::string kDiscConfiguration =
    "; The areas of D:\\, one for each directory: tarnodir /B /Q\r\n"
    "MASK DIR?.LST\r\nDIRS 1\r\nSKIP 0\r\n"
    "; not used for D:\\PCB\\: D:\\PCB\\FILES.BBS (it names 1 file of the directory, the one "
    "used 2; used: D:\\PCB\\FILES.PCB)\r\n"
    "; not used for D:\\UTIL\\: D:\\00-INDEX.TXT section \\util (it names 1 file of the "
    "directory, the one used 2; used: D:\\UTIL\\FILES.BBS)\r\n"
    "END\r\n"
    "> PCB\r\n"
    "D:\\PCB\\FILES.PCB D:\\PCB\\ \"PCB\" /I /X\r\n"
    "> UTIL\r\n"
    "D:\\UTIL\\FILES.BBS D:\\UTIL\\ \"Utilities\" /F /X\r\n"
    "D:\\00-INDEX.TXT D:\\ /I /X\r\n";

TEST_F(DiscAreas, TwoCommandsMakeOneAreaOfEachDirectory) {
  const HeadlessOutcome walk = RunHeadless(dir, "/S", "d:\\\n");
  ASSERT_EQ(walk.code, 0) << walk.out << walk.err;
  EXPECT_EQ(dir.Read("TARNODIR.CFG"), kDiscConfiguration);
  EXPECT_TRUE(walk.out.starts_with(
      "TARNODIR.CFG: 5 directories walked, 4 listings found (1 master index, 2\n"
      "  FILES.BBS, 1 name-size-date); 3 used, one line each, for 4 areas; 1 passed\n"
      "  over, named above END (1 where another listing is used for the directory); 1\n"
      "  master index section passed over, its directory's area made by another line;\n"
      "  TARNOHDR.DAT written\n"))
      << walk.out;
  // A starter template, so the batch run needs nothing more.
  const std::string header = dir.Read("TARNOHDR.DAT");
  EXPECT_EQ(AreaLines(header).size(), 8u) << header;

  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"),
            "DIR1.LST PCB\r\nDIR2.LST Utilities\r\nDIR3.LST Games collection\r\n"
            "DIR4.LST Text files\r\n");
  // Each area: the header, then the entries of its directory with the disc's sizes and
  // dates; banners, headings, rules and files not on the disc left out.
  EXPECT_EQ(dir.Read("DIR1.LST"), header + EntryLine("D:\\PCB\\", "A.ZIP", 13, "first") +
                                      EntryLine("D:\\PCB\\", "B.ZIP", 15, "second more"));
  EXPECT_EQ(dir.Read("DIR2.LST"),
            header + EntryLine("D:\\UTIL\\", "TOOL.COM", 7, "A tool, better described") +
                EntryLine("D:\\UTIL\\", "ZIP.EXE", 9, "The packer"));
  EXPECT_EQ(dir.Read("DIR3.LST"),
            header + EntryLine("D:\\GAMES\\", "PACMAN.ZIP", 3, "Yellow round eater of dots") +
                EntryLine("D:\\GAMES\\", "GHOST.ZIP", 5, ""));
  EXPECT_EQ(dir.Read("DIR4.LST"),
            header + EntryLine("D:\\TEXT\\", "README.TXT", 11, "Read me first"));

  // A report for each area, the Ctrl-Z named; every line within 80 columns.
  const std::vector<std::string> out = AreaLines(batch.out, "\n");
  for (const std::string& line : out) EXPECT_LE(Columns(line), 80u) << line;
  const std::string reports = Unwrapped(batch.out);
  EXPECT_NE(reports.find("DIR1.LST, D:\\PCB\\: 2 entries, 1 continuation line, 0 lines passed "
                         "over, 0 not found on the CD-ROM (left out, with 0 continuation lines), 0 "
                         "names more than once; reading stopped at the Ctrl-Z in line 3, the text "
                         "after it is not read\n"),
            std::string::npos)
      << batch.out;
  EXPECT_NE(reports.find("DIR2.LST: 2 entries, 0 continuation lines, 2 lines passed over"),
            std::string::npos)
      << batch.out;
  EXPECT_NE(batch.out.find("DIR4.LST, D:\\TEXT\\: 1 entry,"), std::string::npos) << batch.out;
}

TEST_F(DiscAreas, ANewConfigurationBesideTheOldAndTheTemplateKept) {
  dir.Write("TARNODIR.CFG", "mine\r\n");
  dir.Write("TARNOHDR.DAT", "; my header\r\n");
  const HeadlessOutcome walk = RunHeadless(dir, "/S", "d:\\\n");
  ASSERT_EQ(walk.code, 0) << walk.out << walk.err;
  EXPECT_EQ(dir.Read("TARNODIR.CFG"), "mine\r\n");
  EXPECT_EQ(dir.Read("TARNOHDR.DAT"), "; my header\r\n");
  EXPECT_EQ(dir.Read("TARNODIR.NEW"), kDiscConfiguration);
  EXPECT_NE(Unwrapped(walk.out).find("; /B reads only TARNODIR.CFG: rename TARNODIR.NEW to "
                                     "TARNODIR.CFG to use it"),
            std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("TARNOHDR.DAT written"), std::string::npos) << walk.out;
}

TEST_F(DiscAreas, SwitchesOnAListingLineAddToTheCommandLinesForItAlone) {
  dir.Write("TARNOHDR.DAT", "H\r\n");
  const std::string files_bbs = "D:\\UTIL\\FILES.BBS D:\\UTIL\\";
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\n" + files_bbs + " /F -x /Q\r\n" + files_bbs +
                                " \"As it always was\"\r\n");
  const HeadlessOutcome batch = RunHeadless(dir, "/B /T /Q", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST\r\nDIR2.LST As it always was\r\n");
  EXPECT_NE(batch.err.find("TARNODIR.CFG line 3: /Q is not taken on a listing line"),
            std::string::npos)
      << batch.err;
  // The same listing with the switches on the command line.
  dir.Write("TARNODIR.CFG", "MASK ONE?.LST\r\nEND\r\n" + files_bbs + "\r\n");
  ASSERT_EQ(RunHeadless(dir, "/B /T /F /X /Q", "").code, 0);
  EXPECT_EQ(dir.Read("DIR1.LST"), dir.Read("ONE1.LST"));
  // The second line converts with the command line's switches alone: the plain layout.
  EXPECT_NE(dir.Read("DIR2.LST").find("D:\\UTIL\\TOOL.COM             A Tool, Be TOOL.COM     "),
            std::string::npos)
      << dir.Read("DIR2.LST");
}

TEST_F(DiscAreas, ASectionWhoseDirectoryAnotherLineConvertsIsPassedOver) {
  dir.Write("TARNOHDR.DAT", "H\r\n");
  dir.Write("TARNODIR.CFG",
            "MASK DIR?.LST\r\nEND\r\n"
            "D:\\00-INDEX.TXT D:\\ \"CP/M disc\" /I /X\r\n"
            "D:\\UTIL\\FILES.BBS D:\\UTIL\\ /F /X\r\n");
  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"),
            "DIR1.LST Games collection\r\nDIR2.LST Text files\r\nDIR3.LST\r\n");
  EXPECT_NE(batch.out.find("D:\\00-INDEX.TXT section \\util passed over: D:\\UTIL\\ is the "
                           "CD-ROM path of\n  TARNODIR.CFG line 4\n"),
            std::string::npos)
      << batch.out;
}

// A directory's own index, in sections too, beside the master index at the root: it
// names more of its directory, so its line comes first and the root's section of that
// directory gives way to the area it made.
TEST(DiscAreasOfTwoIndexes, TheIndexChosenForADirectoryMakesItsArea) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  const std::string columns = kIndexRule + kIndexColumns;
  dir.Write("cd/00-INDEX.TXT",
            "Apples\r\npath: \\a\r\n" + columns + "X.ZIP      1  01-01-94  x\r\n" + kIndexRule +
                "Berries\r\npath: \\b\r\n" + columns + "Z.ZIP      1  01-01-94  z\r\n");
  dir.Write("cd/A/00-INDEX.TXT", "Apples, all of them\r\npath: \\a\r\n" + columns +
                                     "X.ZIP      1  01-01-94  x described\r\n"
                                     "Y.ZIP      1  01-01-94  y described\r\n");
  for (const char* file : {"cd/A/X.ZIP", "cd/A/Y.ZIP", "cd/B/Z.ZIP"}) dir.Write(file, "1");
  ASSERT_EQ(RunHeadless(dir, "/S", "D:\\\n").code, 0);
  const std::string configuration = dir.Read("TARNODIR.CFG");
  EXPECT_NE(configuration.find("END\r\n> A\r\nD:\\A\\00-INDEX.TXT D:\\ \"A\" /I /X\r\n"
                               "D:\\00-INDEX.TXT D:\\ /I /X\r\n"),
            std::string::npos)
      << configuration;
  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"), "DIR1.LST Apples, all of them\r\nDIR2.LST Berries\r\n");
  EXPECT_NE(dir.Read("DIR1.LST").find("Y.ZIP"), std::string::npos);
  EXPECT_NE(Unwrapped(batch.out).find(
                "D:\\00-INDEX.TXT section \\a passed over: D:\\A\\ has its area in DIR1.LST"),
            std::string::npos)
      << batch.out;
}

// Directories as the walked discs hold them: a directory index that lists the
// subdirectories beside its one file, under a master index whose section describes that
// file; and directories whose own index has no heading, beside a FILES.BBS whose banner
// names the directory (one as a master index heads a section, one on its own).
TEST(DiscAreasAsDiscsHoldThem, SubdirectoryLinesDecideNothingAndBannersTitleTheArea) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  const std::string columns = kIndexRule + kIndexColumns;
  dir.Write("cd/00-INDEX.TXT", "Beehive collection\r\npath: \\beehive\r\n" + columns +
                                   "README.TXT     123183  01-27-94  What is where\r\n");
  dir.Write("cd/BEEHIVE/00-INDEX.TXT",
            "README.TXT     123183  01-27-94  \r\n"
            "BASIC           <DIR>            Basic Beehive files\r\n"
            "BBS             <DIR>            BBS files for Beehive\r\n"
            "GAMES           <DIR>            Beehive Games\r\n");
  dir.Write("cd/BEEHIVE/README.TXT", "r");
  dir.Write("cd/BEEHIVE/BASIC/B.BAS", "b");
  dir.Write("cd/BEEHIVE/BBS/X.LBR", "x");
  const std::string banner =
      "\r\n\r\n Source Code CDROM, March 1994.  Walnut Creek CDROM.\r\n ----------\r\n";
  dir.Write("cd/VOL13/PERP/00_INDEX.TXT", "part01   perp - a game, Part01/01\n");
  dir.Write("cd/VOL13/PERP/FILES.BBS", banner +
                                           " compsrcs\\games\\v.13\\perp\r\n"
                                           " path: \\compsrcs\\games\\volume13\\perp \r\n"
                                           " ----------\r\n"
                                           "PART01       perp - a game, Part01/01\r\n");
  dir.Write("cd/VOL13/PERP/PART01", "p");
  dir.Write("cd/VOL13/00_INDEX.TXT", "intro13   Accessing the archives\n");
  dir.Write("cd/VOL13/FILES.BBS", banner +
                                      " compsrcs\\games\\v.13\r\n"
                                      " path: \\compsrcs\\games\\vol13\r\n"
                                      "INTRO13      Accessing the archives\r\n");
  dir.Write("cd/VOL13/INTRO13", "i");
  // A banner that names another directory titles nothing.
  dir.Write("cd/VOL13/OTHER/00_INDEX.TXT", "part02   other game\n");
  dir.Write("cd/VOL13/OTHER/FILES.BBS", banner +
                                            " compsrcs\\games\\v.13\\perp\r\n"
                                            "PART02       other game\r\n");
  dir.Write("cd/VOL13/OTHER/PART02", "o");
  ASSERT_EQ(RunHeadless(dir, "/S", "D:\\\n").code, 0);
  const std::string configuration = dir.Read("TARNODIR.CFG");
  // The index section names as many files as the directory's own index, and describes
  // them: the "<DIR>" lines are no files and no descriptions.
  EXPECT_NE(configuration.find("; not used for D:\\BEEHIVE\\: D:\\BEEHIVE\\00-INDEX.TXT (it names "
                               "as many files, 0 of them described, the one used 1; used: "
                               "D:\\00-INDEX.TXT section \\beehive)\r\n"),
            std::string::npos)
      << configuration;
  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  EXPECT_EQ(dir.Read("TARNODIR.FAR"),
            "DIR1.LST compsrcs\\games\\v.13\r\n"
            "DIR2.LST VOL13\\OTHER\r\n"
            "DIR3.LST compsrcs\\games\\v.13\\perp\r\n"
            "DIR4.LST Beehive collection\r\n");
}

// A line that starts with a file name but is no entry (a name without its size and
// date) may be a file lost: the report says so, and /Q names its area; the heading of
// the next section is no such line, whatever it starts with.
TEST(DiscAreasToLookAt, LinesLikeEntriesAreNamedAndHeadingsAreNot) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", "H\r\n");
  dir.Write("cd/00-INDEX.TXT", "TCJ Files\r\npath: \\tcj\r\n" + kIndexColumns +
                                   "TCJ.TXT   9  01-01-94  The journal\r\n"
                                   "ZCPR3.3 Files\r\n" +
                                   kIndexRule + "path: \\z33\r\n" +
                                   "Z33.LBR   9  01-01-94  The system\r\n"
                                   "README.TXT\r\n");
  dir.Write("cd/TCJ/TCJ.TXT", "123456789");
  dir.Write("cd/Z33/Z33.LBR", "123456789");
  dir.Write("cd/Z33/README.TXT", "r");
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\00-INDEX.TXT D:\\ /I /X\r\n");
  const HeadlessOutcome full = RunHeadless(dir, "/B", "");
  ASSERT_EQ(full.code, 0) << full.out << full.err;
  const std::string reports = Unwrapped(full.out);
  EXPECT_NE(reports.find("DIR1.LST, D:\\TCJ\\: 1 entry, 0 continuation lines, 4 lines passed "
                         "over, 0 not found"),
            std::string::npos)
      << reports;
  EXPECT_NE(reports.find("DIR2.LST, D:\\Z33\\: 1 entry, 0 continuation lines, 1 line passed "
                         "over (1 looks like an entry), 0 not found"),
            std::string::npos)
      << reports;
  const HeadlessOutcome quick = RunHeadless(dir, "/B /Q", "");
  ASSERT_EQ(quick.code, 0) << quick.out << quick.err;
  const std::string look = Unwrapped(quick.out);
  EXPECT_EQ(look.find("DIR1.LST"), std::string::npos) << look;
  EXPECT_TRUE(look.starts_with("DIR2.LST, D:\\Z33\\: ")) << look;
  EXPECT_NE(look.find("; 1 listing to look at, named above"), std::string::npos) << look;
}

// /Z on the line of a master index: an entry of name, size and date alone gets the
// description inside its archive.
TEST(DiscAreasOfArchives, ZOnAnIndexLineDescribesBareEntriesFromTheirArchives) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", "H\r\n");
  dir.Write("cd/00-INDEX.TXT",
            "Games\r\npath: \\games\r\nGAME.ZIP   9  01-01-94\r\n"
            "TOOL.ZIP   9  01-01-94  Its own words\r\n");
  dir.Write("cd/GAMES/GAME.ZIP",
            test::ZipBytes({test::StoredMember("FILE_ID.DIZ", "A fine game\r\n")}));
  dir.Write("cd/GAMES/TOOL.ZIP",
            test::ZipBytes({test::StoredMember("FILE_ID.DIZ", "Never used\r\n")}));
  dir.Write("TARNODIR.CFG", "MASK DIR?.LST\r\nEND\r\nD:\\00-INDEX.TXT D:\\ /I /Z\r\n");
  const HeadlessOutcome batch = RunHeadless(dir, "/B", "");
  ASSERT_EQ(batch.code, 0) << batch.out << batch.err;
  const std::string area = dir.Read("DIR1.LST");
  EXPECT_NE(area.find("GAME.ZIP     A fine game\r\n"), std::string::npos) << area;
  EXPECT_NE(area.find("TOOL.ZIP     Its own words\r\n"), std::string::npos) << area;
  EXPECT_NE(Unwrapped(batch.out).find("1 description from archives"), std::string::npos)
      << batch.out;
}

}  // namespace
}  // namespace tarno
