// SPDX-License-Identifier: MIT
// The export (/E) against a disc and a working directory that try to turn it: names
// with paths in a listing, escape sequences in a directory's name and a title, shell
// characters in a listing's name, and the export's temporary swapped for a link while
// it is written.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/cpm_disc.h"
#include "support/io_faults.h"
#include "support/link_swapper.h"
#include "support/scratch_directory.h"
#include "support/shell.h"
#include "support/zip_archive.h"

namespace tarno {
namespace {

// The lines of a report, those that go on (indented) joined to the line they go on.
std::vector<std::string> ReportLines(std::string text) {
  for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool ReportHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class HostileExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNOHDR.DAT", "header\r\n");
    dir_.Write("cd/area/r.txt", "x");
    dir_.Write("cd/area/good.zip", "x");
    dir_.Write("cd/area/sub/x.zip", "x");
    dir_.Write("cd/o/r.txt", "x");
    // Entries that name files of other directories: not this area's files.
    dir_.Write("cd/area/FILES.BBS",
               "..\\O\\R.TXT  the other directory's\r\nR.TXT  own r\r\n"
               "SUB\\X.ZIP  in a directory below\r\nGOOD.ZIP  good\r\n");
    dir_.Write(kEscapeDirectory + "/f.zip", "x");
    dir_.Write(kEscapeDirectory + "/FILES.BBS", "F.ZIP  a file\r\n");
    dir_.Write("TARNODIR.CFG",
               "MASK D$(TOUCH PWNED)?\r\nEND\r\n"
               "D:\\AREA\\FILES.BBS D:\\AREA \"Title \x1B[5mblink\x1B[0m\" /F\r\n"
               "D:\\ESC\x1B[31MDIR\\FILES.BBS D:\\ESC\x1B[31MDIR\\ \"Esc\" /F\r\n");
  }
  const std::string kEscapeDirectory = "cd/esc\x1B[31mdir";
  test::ScratchDirectory dir_;
};

TEST_F(HostileExport, OnlyTheAreasOwnFilesAndNoControlCharacterInAnyOutput) {
  const test::HeadlessOutcome run = test::RunHeadless(dir_, "/B /Q /E", "");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(dir_.Read("IMPORT/D$(TOUCH PWNED)1/FILES.BBS"),
            "r.txt         [0]  own r\r\ngood.zip      [0]  good\r\n");
  const std::vector<std::string> report = ReportLines(run.out);
  EXPECT_TRUE(ReportHas(report, "2 entries in other directories")) << run.out;

  // The title and the directory's name reach no list and no report line with their
  // escape sequences.
  for (const char* list : {"IMPORT/FILEBONE.NA", "IMPORT/DIRS.TXT", "IMPORT/README.TXT"})
    EXPECT_EQ(dir_.Read(list).find('\x1B'), std::string::npos) << list;
  EXPECT_EQ(dir_.Read("IMPORT/FILEBONE.NA"), "Area " + (dir_ / "cd/area") + " 0 ! Title blink\r\n");
  std::size_t report_lines = 0;
  for (const std::string& line : report) {
    if (line.rfind("IMPORT", 0) == 0) {
      ++report_lines;
      EXPECT_EQ(line.find('\x1B'), std::string::npos) << line;
    }
  }
  EXPECT_EQ(report_lines, 1u);
  // The batch makes no area of the line that names the directory: its entry lines
  // would carry the sequence.
  EXPECT_TRUE(ReportHas(report,
                        "TARNODIR.CFG line 4 passed over: a control character in its "
                        "names (shown as ?): D:\\ESC?[31MDIR\\FILES.BBS D:\\ESC?[31MDIR\\"))
      << run.out;

  // Synchronet's lines redirect nothing when run as they stand.
  for (const std::string& line : test::DosLines(dir_ / "IMPORT/README.TXT")) {
    if (line.find("addfiles.js ") != std::string::npos) {
      EXPECT_EQ(line.find_first_of("<>"), std::string::npos) << line;
    }
  }

  // IMPORT is a directory as any other the sysop makes, not the temporary's 0700.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((dir_ / "IMPORT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);
}

// Mystic's lines, run by a shell as they stand, make each base and run nothing that a
// listing's name spells.
TEST_F(HostileExport, MysticLinesRunNothingThatANameSpells) {
  ASSERT_EQ(test::RunHeadless(dir_, "/B /Q /E:MYSTIC", "").code, 0);
  std::string script = "set -e\nROOT=" + test::Quote(dir_ / "root") + "\n";
  for (const std::string& line : test::DosLines(dir_ / "IMPORT/README.TXT"))
    if (line.rfind("    mkdir -p ", 0) == 0) script += line + "\n";
  dir_.Write("mystic.sh", script);
  ASSERT_EQ(std::system(("cd " + test::Quote(dir_.Path()) + " && sh mystic.sh").c_str()), 0)
      << script;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "root/d$(touch pwned)1/files.bbs")) << script;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "root/d$(touch pwned)1/good.zip")) << script;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PWNED"));
}

// A directory run of a directory whose name holds a blank, which no area line carries:
// its FILES.BBS is written, it is in no area list, and README.TXT gives no command for
// it (each would name a directory the lists do not have).
TEST(AreaExportHostileDirectory, ADirectoryWithABlankIsInNoAreaListAndNoCommand) {
  test::ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", "header\r\n");
  dir.Write("cd/sp ace/f.zip", "x");
  const test::HeadlessOutcome run = test::RunHeadless(dir, "/D /Q /E", "D:\\SP ACE\nUP.LST\nN\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_TRUE(ReportHas(ReportLines(run.out), "IMPORT: UP left out of FILEBONE.NA: its directory " +
                                                  (dir / "cd/sp ace") +
                                                  " holds a blank or a control character"))
      << run.out;
  EXPECT_EQ(dir.Read("IMPORT/UP/FILES.BBS"), "f.zip         [0]   \r\n");
  EXPECT_EQ(dir.Read("IMPORT/FILEBONE.NA"), "");
  EXPECT_EQ(dir.Read("IMPORT/DIRS.TXT"), "");
  const std::string readme = dir.Read("IMPORT/README.TXT");
  EXPECT_NE(readme.find("for an area made by hand: UP\r\n"), std::string::npos) << readme;
  EXPECT_EQ(readme.find("UP/FILES.BBS'"), std::string::npos) << readme;
  EXPECT_EQ(readme.find("FileArea UP"), std::string::npos) << readme;
}

// An archive's description of huge lines, NULs, and many more lines than a listing
// takes: the lines the listing shows (30), the art among them up to 30 lines, each
// line cut where a DOS line ends.
TEST(AreaExportHostileDiz, ADescriptionOfManyLinesGivesTheListingsLinesAndNoMore) {
  test::ScratchDirectory dir;
  std::string diz = std::string(60000, 'X') + "\r\n";
  for (int i = 0; i < 40; ++i) diz += "\xDB\xDB\r\n";
  for (int i = 2; i <= 100; ++i) diz += std::string("line\0", 5) + std::to_string(i) + "\r\n";
  dir.Write("cd/area/many.zip", test::ZipBytes({test::StoredMember("FILE_ID.DIZ", diz)}));
  dir.Write("cd/area/FILES.BBS", "MANY.ZIP\r\n");
  dir.Write("TARNOHDR.DAT", "header\r\n");
  dir.Write("TARNODIR.CFG", "END\r\nD:\\AREA\\FILES.BBS D:\\AREA \"Area\" /F /Z\r\n");
  ASSERT_EQ(test::RunHeadless(dir, "/B /Q /E", "").code, 0);
  const std::vector<std::string> lines = test::DosLines(dir / "IMPORT/1/FILES.BBS");
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[0], "many.zip      [0]  " + std::string(255, 'X'));
  EXPECT_EQ(lines[30], std::string(31, ' ') + "| \xDB\xDB");
  EXPECT_EQ(lines[31], std::string(31, ' ') + "| line2");
  EXPECT_EQ(lines[59], std::string(31, ' ') + "| line30");
  EXPECT_NE(dir.Read("1").find("line30"), std::string::npos);
  EXPECT_EQ(dir.Read("1").find("line31"), std::string::npos);
}

// The temporary that the export fills, swapped again and again with a link to another
// directory while the export writes (slowly): nothing is written through the link.
TEST(AreaExportRace, ATemporarySwappedForALinkGetsNothingWrittenThroughIt) {
  test::ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", "header\r\n");
  dir.Write("cd/area/good.zip", "x");
  dir.Write("cd/area/FILES.BBS", "GOOD.ZIP  good\r\n");
  std::string config = "END\r\n";
  for (int i = 0; i < 8; ++i) config += "D:\\AREA\\FILES.BBS D:\\AREA \"Area\" /F\r\n";
  dir.Write("TARNODIR.CFG", config);
  dir.MakeDirectory("victim");
  std::filesystem::create_directory_symlink(dir / "victim", dir / "trap");

  const pid_t pid =
      test::StartHeadless(dir, "/B /Q /E", "", test::WithIoFaults("TARNO_SLOW_EXPORT=25"));
  ASSERT_GT(pid, 0);
  std::string temporary;
  const bool seen = test::WaitFor(
      [&] {
        for (const auto& item : std::filesystem::directory_iterator(dir.Path()))
          if (item.path().filename().string().rfind(".IMPORT.", 0) == 0)
            temporary = item.path().string();
        return !temporary.empty();
      },
      20, 1);
  ASSERT_TRUE(seen) << "the export made no temporary";
  test::LinkSwapper swapper(temporary, dir / "trap");
  const int code = test::WaitForExit(pid, 60);
  swapper.Stop();
  EXPECT_TRUE(code == 0 || code == 5) << code << dir.Read("err.txt");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "victim"))
      << std::filesystem::directory_iterator(dir / "victim")->path();
}

}  // namespace
}  // namespace tarno
