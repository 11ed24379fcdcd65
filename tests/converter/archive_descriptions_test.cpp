// SPDX-License-Identifier: MIT
// /Z through the real program: a directory run gives each archive the description
// inside it, a FILES.BBS listing gives it to its bare entries, from a host directory
// and from an ISO image alike; hostile archives are counted and change nothing.

#include "converter/archive_descriptions.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/converter_run.h"
#include "support/disc_images.h"
#include "support/file_dates.h"
#include "support/iso_image.h"
#include "support/scratch_directory.h"
#include "support/seven_zip_bomb.h"
#include "support/zip_archive.h"

namespace tarno {
namespace {

using test::RunHeadless;
using test::ScratchDirectory;
using test::StoredMember;
using test::ZipBytes;

// Runs the converter over small archives made for the test and compares the listings it writes
// with expected ones. UploadArchives pairs each file with the text that /Z should add; the fixture
// writes the files to a scratch directory, and DirectoryLines and FilesBbsLines build the expected
// lines from the same pairs. Body removes the header before the comparison. The ISO image test
// reuses these expectations unchanged. This constant begins a continuation line: a semicolon and
// 32 blanks, so the text starts in column 34.
const std::string kComment = ";" + std::string(32, ' ');

// The name may have at most 12 characters, as many as an 8.3 name needs; a longer one would make
// the unsigned subtraction wrap around.
std::string Padded(std::string_view name) {
  return std::string(name) + std::string(12 - name.size(), ' ');
}
// A number wider than the field is kept whole. The comparison comes first because the unsigned
// difference would otherwise wrap.
std::string Aligned(std::uint64_t size, std::size_t width) {
  const std::string digits = std::to_string(size);
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

// The archives of an upload directory, and what /Z makes of each.
struct Archive {
  std::string name;
  std::string bytes;
  std::string description;  // what follows the directory line; empty: the line as without /Z
};

// The order is by name, as the expected directory lines follow it. The list is built anew at each
// call and the expected sizes come from a later call than the files on disk, so every call must
// give archives of the same size.
std::vector<Archive> UploadArchives() {
  std::string many;
  for (int i = 1; i <= 40; ++i)
    many += "Line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".\r\n";
  // Thirty lines of eight characters: five to a line of 44.
  std::string many_lines;
  for (int row = 0; row < 6; ++row) {
    std::string segment;
    for (int i = row * 5 + 1; i <= row * 5 + 5; ++i)
      segment += (segment.empty() ? "" : " ") + std::string("Line ") + (i < 10 ? "0" : "") +
                 std::to_string(i) + ".";
    // The first row follows the directory line after one blank, and the other five stand on
    // continuation lines of their own.
    many_lines += (row == 0 ? " " : kComment) + segment + "\r\n";
  }
  // The frame, the shading and the "|" must vanish without leaving a blank, so the two halves
  // around the shading join to "SUPERGAME", and the blanks on both sides of the "|" merge into
  // one. Nothing from the 0x1A byte on may reach the description.
  const std::string art =
      "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
      "\xba  SUPER\xb0\xb1\xb2GAME  \xba\r\n"
      "\xba  v2.0 | VGA \xba\r\n"
      "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n"
      "\x1aSAUCE00 Title of the art\r\n";
  return {
      {"ART.ZIP", ZipBytes({StoredMember("FILE_ID.DIZ", art)}), " SUPERGAME v2.0 VGA\r\n"},
      {"BOMB.ZIP", ZipBytes({test::DeflatedZeros("FILE_ID.DIZ", 1ull << 30)}), ""},
      {"BROKEN.ZIP", "PK\x03\x04 this is no archive", ""},
      {"GAME.ZIP",
       ZipBytes({StoredMember("GAME.EXE", "MZ"),
                 StoredMember("FILE_ID.DIZ", "GAME 1.0 - A fine game\r\n  with levels.\r\n")}),
       " GAME 1.0 - A fine game with levels.\r\n"},
      {"LOCKED.ZIP", ZipBytes({test::EncryptedMember("FILE_ID.DIZ", "Secret")}), ""},
      {"MANY.ZIP", ZipBytes({StoredMember("file_id.diz", many)}), many_lines},
      {"OLD.ARJ", ZipBytes({StoredMember("FILE_ID.DIZ", "Never read")}), ""},
      {"PLAIN.ZIP", ZipBytes({StoredMember("README.TXT", "no description")}), ""},
      {"README.TXT", "Read me first.\r\n", ""},
      {"SDI.ZIP", ZipBytes({StoredMember("DESC.SDI", "From the SDI\r\n")}), " From the SDI\r\n"},
      {"TOOL.EXE", "MZ a program, no archive", ""},
  };
}

constexpr std::string_view kDirectoryReport =
    "OUT.LST: 11 entries, 4 descriptions from archives, 3 archives not read (named\n"
    "  above)";

class ArchiveDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Archive& archive : UploadArchives()) {
      dir_.Write("cd/FILES/" + archive.name, archive.bytes);
      // The listing shows the file's date, so it is fixed here; 7 March 1995 is the 03-07-95 in
      // the expected lines.
      ASSERT_TRUE(test::SetLocalDate(dir_ / ("cd/FILES/" + archive.name), 1995, 3, 7));
    }
    // The template has a single line, yet Body counts on eight header lines in the output.
    dir_.Write("TARNOHDR.DAT", ";hdr\r\n");
  }
  // The directory run's lines after the header, as /Z (or not) should write them.
  static std::string DirectoryLines(bool with_descriptions) {
    std::string lines;
    for (const Archive& archive : UploadArchives()) {
      lines += "D:\\FILES\\" + Padded(archive.name) + " " + Aligned(archive.bytes.size(), 8) +
               " 03-07-95 " + Padded(archive.name);
      lines += with_descriptions && !archive.description.empty() ? archive.description : "\r\n";
    }
    return lines;
  }
  // The output without its header block of 8 lines.
  static std::string Body(const ScratchDirectory& dir, std::string_view name) {
    const std::string all = dir.Read(name);
    std::size_t at = 0;
    for (int line = 0; line < 8 && at != std::string::npos; ++line) at = all.find('\n', at) + 1;
    return all.substr(at);
  }
  // The input lines answer the prompts in order: the directory, the output name and a final N.
  test::HeadlessOutcome ListDirectory(const ScratchDirectory& dir, const std::string& switches) {
    return RunHeadless(dir, switches, "D:\\FILES\nOUT.LST\nN\n");
  }

  ScratchDirectory dir_;
};

TEST_F(ArchiveDescriptions, DirectoryRunGivesEachArchiveItsDescription) {
  const test::HeadlessOutcome run = ListDirectory(dir_, "/D /Z /Q");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Body(dir_, "OUT.LST"), DirectoryLines(true));
  EXPECT_NE(run.out.find(std::string(kDirectoryReport) + "\n"), std::string::npos) << run.out;
  // Each archive not read is named with the reason, before the line that counts them.
  EXPECT_TRUE(run.out.starts_with(
      "D:\\FILES\\BOMB.ZIP: archive not read, its description holds more than 64 KiB\n"
      "D:\\FILES\\BROKEN.ZIP: archive not read, it is no ZIP archive, whatever its name\n"
      "  says\n"
      "D:\\FILES\\LOCKED.ZIP: archive not read, its description is encrypted\n"))
      << run.out;
}

// At most 20 archives not read are named in a run; the line of each listing counts the
// ones it did not name.
TEST_F(ArchiveDescriptions, TwentyArchivesNotReadAreNamedARunAndTheRestCounted) {
  ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", ";hdr\r\n");
  for (int i = 0; i < 23; ++i)
    dir.Write("cd/FILES/BAD" + std::to_string(10 + i) + ".ZIP", "PK\x03\x04 this is no archive");
  const test::HeadlessOutcome run = ListDirectory(dir, "/D /Z");
  ASSERT_EQ(run.code, 0) << run.err;
  std::size_t named = 0;
  for (std::size_t at = 0; (at = run.out.find(": archive not read, ", at)) != std::string::npos;
       ++at)
    ++named;
  EXPECT_EQ(named, 20u) << run.out;
  EXPECT_NE(run.out.find("D:\\FILES\\BAD29.ZIP: archive not read"), std::string::npos);
  EXPECT_EQ(run.out.find("D:\\FILES\\BAD30.ZIP: archive not read"), std::string::npos);
  EXPECT_NE(test::JoinedReports(run.out).find(
                "OUT.LST: 23 entries, 0 descriptions from archives, 23 archives not read (20 "
                "named above, 3 past the 20 a run names)"),
            std::string::npos)
      << run.out;
}

TEST_F(ArchiveDescriptions, WithoutTheSwitchTheListingStaysAsItWas) {
  const test::HeadlessOutcome run = ListDirectory(dir_, "/D /Q");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Body(dir_, "OUT.LST"), DirectoryLines(false));
  // The report line begins with the output's name, so its absence shows that nothing is reported
  // about archives without /Z.
  EXPECT_EQ(run.out.find("OUT.LST:"), std::string::npos) << run.out;
}

TEST_F(ArchiveDescriptions, LhaArchiveInADirectoryRun) {
  if (system("command -v lha >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs the lha packer";
  ScratchDirectory dir;
  dir.Write("in/FILE_ID.DIZ", "TOOL 2.1 - Packed with LHA\r\n");
  dir.Write("TARNOHDR.DAT", ";hdr\r\n");
  dir.MakeDirectory("cd/FILES");
  const std::string pack = "cd " + test::Quote(dir / "in") +
                           " && lha aq ../cd/FILES/TOOL.LZH FILE_ID.DIZ >/dev/null 2>&1";
  ASSERT_EQ(system(pack.c_str()), 0);
  ASSERT_EQ(ListDirectory(dir, "/D /Z /Q").code, 0);
  EXPECT_NE(Body(dir, "OUT.LST").find("TOOL.LZH     TOOL 2.1 - Packed with LHA\r\n"),
            std::string::npos)
      << Body(dir, "OUT.LST");
}

// A FILES.BBS listing: its bare entries get the description from their archives, an
// entry with its own keeps it.
constexpr std::string_view kFilesBbs =
    "GAME.ZIP\r\n"
    "ART.ZIP 1234 01-15-95\r\n"
    "SDI.ZIP Own description\r\n"
    "  and more\r\n"
    "PLAIN.ZIP\r\n"
    "BROKEN.ZIP\r\n"
    "MISSING.ZIP\r\n";

// One blank more stands before the size than in the lines of a directory run. The size may have at
// most 8 digits, or the subtraction wraps.
std::string EntryStart(std::string_view name, std::string_view size, std::string_view date) {
  return "D:\\FILES\\" + Padded(name) + "  " + std::string(8 - size.size(), ' ') +
         std::string(size) + " " + std::string(date) + " " + Padded(name);
}

std::string FilesBbsLines() {
  std::string out;
  const auto size_of = [](std::string_view name) {
    for (const Archive& archive : UploadArchives())
      if (archive.name == name) return std::to_string(archive.bytes.size());
    return std::string();
  };
  out += EntryStart("GAME.ZIP", size_of("GAME.ZIP"), "03-07-95") +
         " GAME 1.0 - A fine game with levels.\r\n";
  // The listing gives ART.ZIP as 1234 bytes of 01-15-95, but the output takes the size and date of
  // the real file. An entry with only those two fields still counts as bare and gets its archive's
  // description.
  out += EntryStart("ART.ZIP", size_of("ART.ZIP"), "03-07-95") + " SUPERGAME v2.0 VGA\r\n";
  // SDI.ZIP holds a description too, but the listing's own text wins, with its continuation line
  // joined on by one blank.
  out += EntryStart("SDI.ZIP", size_of("SDI.ZIP"), "03-07-95") + " Own description and more\r\n";
  out += EntryStart("PLAIN.ZIP", size_of("PLAIN.ZIP"), "03-07-95") + "\r\n";
  out += EntryStart("BROKEN.ZIP", size_of("BROKEN.ZIP"), "03-07-95") + "\r\n";
  out += EntryStart("MISSING.ZIP", "00000000", "00-00-00") + "\r\n";
  return out;
}

constexpr std::string_view kFilesBbsReport =
    "F.LST: 6 entries, 1 continuation line, 0 lines passed over, 1 not found on the\n"
    "  CD-ROM (written with 00000000 00-00-00), 0 names more than once, 2\n"
    "  descriptions from archives, 1 archive not read (named above)";

test::HeadlessOutcome ConvertFilesBbs(const ScratchDirectory& dir) {
  return RunHeadless(dir, "/F /Z /Q", "D:\\LISTS\\FILES.BBS\nF.LST\nD:\\FILES\n0\nN\n");
}

TEST_F(ArchiveDescriptions, BareListingEntriesGetTheirArchivesDescription) {
  dir_.Write("cd/LISTS/FILES.BBS", kFilesBbs);
  const test::HeadlessOutcome run = ConvertFilesBbs(dir_);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(Body(dir_, "F.LST"), FilesBbsLines());
  EXPECT_NE(run.out.find(std::string(kFilesBbsReport) + "\n"), std::string::npos) << run.out;
}

TEST_F(ArchiveDescriptions, FromAnImageOfTheDirectory) {
  if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  dir_.Write("cd/LISTS/FILES.BBS", kFilesBbs);
  ScratchDirectory disc;  // D: is the image there
  ASSERT_TRUE(test::MakeIsoImage(dir_ / "cd", disc / "cd"));
  disc.Write("TARNOHDR.DAT", ";hdr\r\n");

  const test::HeadlessOutcome listed = ListDirectory(disc, "/D /Z /Q");
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(Body(disc, "OUT.LST"), DirectoryLines(true));
  EXPECT_NE(listed.out.find(std::string(kDirectoryReport) + "\n"), std::string::npos);

  const test::HeadlessOutcome converted = ConvertFilesBbs(disc);
  ASSERT_EQ(converted.code, 0) << converted.err;
  EXPECT_EQ(Body(disc, "F.LST"), FilesBbsLines());
}

// The peak resident memory of a headless run, in KiB: the program's and its
// children's (the archive readers), whichever was the most.
long PeakKilobytes(const ScratchDirectory& dir, const std::string& switches,
                   const std::string& input) {
  const pid_t pid = test::StartHeadless(dir, switches, input);
  int status = 0;
  struct rusage usage {};
  if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}

// The 7-Zip archive of some kilobytes that declares 20 million files, under the name
// it says and as a ZIP: neither is read, each says why, and the run's peak memory stays
// within 64 MiB of the same run over a plain archive (it took 1.8 GB).
TEST(ArchiveCeiling, AHeaderOfMillionsOfFilesLeavesTheRunsMemoryAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build reads archives without a memory ceiling (its "
                  "allocator asks for address space far past it)";
#endif
  ScratchDirectory dir;
  dir.Write("TARNOHDR.DAT", ";hdr\r\n");
  dir.Write("cd/FILES/GAME.ZIP", ZipBytes({StoredMember("FILE_ID.DIZ", "A game\r\n")}));
  const std::string input = "D:\\FILES\nOUT.LST\nN\n";
  const long plain = PeakKilobytes(dir, "/D /Z /Q", input);
  ASSERT_GT(plain, 0) << dir.Read("err.txt");
  const std::string bomb = test::SevenZipHeaderBomb(20'000'000);
  ASSERT_FALSE(bomb.empty());
  dir.Write("cd/FILES/GAME.ZIP", bomb);
  dir.Write("cd/FILES/OTHER.7Z", bomb);
  const long peak = PeakKilobytes(dir, "/D /Z /Q", input);
  ASSERT_GT(peak, 0) << dir.Read("err.txt");
  EXPECT_LT(peak, plain + (64 << 10));
  // The report line as one line, without the wrapping of its continuation lines.
  auto report = [&dir] {
    std::string text = dir.Read("out.txt");
    for (std::size_t at; (at = text.find("\n  ")) != std::string::npos;) text.replace(at, 3, " ");
    return text;
  };
  EXPECT_NE(report().find("D:\\FILES\\GAME.ZIP: archive not read, it is no ZIP archive, "
                          "whatever its name says\n"),
            std::string::npos)
      << report();
  // Its own name: the reading runs out of memory.
  dir.Write("cd/FILES/GAME.ZIP", ZipBytes({StoredMember("FILE_ID.DIZ", "A game\r\n")}));
  ASSERT_GT(PeakKilobytes(dir, "/D /Z /Q", input), 0);
  EXPECT_NE(report().find(
                "D:\\FILES\\OTHER.7Z: archive not read, its reading would take more than 48 MiB of "
                "memory\n"),
            std::string::npos)
      << report();
}

// A size and a date may each stand alone or together, and the date may use slashes. What follows
// them is a description even when it is a number, as the 5678 after "01-15-95 1234", and "3D" is
// text because it is not a number as a whole.
TEST(LacksDescription, NothingOrOnlySizeAndDate) {
  for (std::string_view bare : {"", "  ", "1234", "1,234 01-15-95", "01-15-95", "1234 1/5/95"})
    EXPECT_TRUE(LacksDescription(bare)) << bare;
  for (std::string_view described :
       {"Own text", "1234 01-15-95 A tool", "1234 Tool", "01-15-95 1234 5678", "3D"})
    EXPECT_FALSE(LacksDescription(described)) << described;
}

}  // namespace
}  // namespace tarno
