// SPDX-License-Identifier: MIT
// The export for today's BBS packages (/E): IMPORT\FILEBONE.NA, one FILES.BBS per area
// and README.TXT. Each FILES.BBS is read back by readers written here from the
// importers' own published rules, not from the writer:
// - ENiGMA's FILES.BBS reader (core/files_bbs_file.js, its "[0]" form): it takes this
//   form only when one of the file's first ten lines is an entry of it (else it tries
//   other forms); an entry is a name of 1 to 12 non-blanks, 2 to 14 blanks, "[0]", two
//   blanks and at least one more character, the text trimmed; each further line begins
//   with 31 blanks and "| ", its text from column 34.
// - Synchronet's addfiles.js (exec/load/filelist_lib.js) given the description column:
//   lines read 512 bytes at a time; a name of word characters and - ! # . at the line's
//   start, the text from the column to the end; any other line with non-word
//   characters, "|" and blanks is a further line of the last entry read.
// - Maximus's FB (util/fb.c): the first word is the name, the rest the description; a
//   following line of blanks then "|" or "+" continues it, joined with one blank; a
//   leading "[digits]" is the download count.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "converter/files_bbs_dialect.h"
#include "support/converter_run.h"
#include "support/cpm_disc.h"
#include "support/iso_image.h"
#include "support/listing_pass.h"
#include "support/scratch_directory.h"
#include "support/shell.h"
#include "support/zip_archive.h"

namespace tarno::export_readers {
namespace {

using Lines = std::vector<std::string>;
// Name: its description lines, and how many times the name came.
struct ReadEntry {
  Lines lines;
  int times = 0;
};
using ReadList = std::map<std::string, ReadEntry>;

Lines FileLines(const std::string& path) {
  std::string text = ReadFileBytes(path);
  Lines lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ReadList ReadAsEnigma(const Lines& lines) {
  static const std::regex entry(R"(^([^\s]{1,12})\s{2,14}\[0\]\s\s(.+)$)");
  ReadList read;
  bool detected = false;
  for (std::size_t i = 0; i < lines.size() && i < 10; ++i)
    detected = detected || std::regex_match(lines[i], entry);
  if (!detected) return read;
  ReadEntry* current = nullptr;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      current = &read[m[1]];
      ++current->times;
      current->lines.clear();  // a name again: the later entry stands
      // (an empty first text and nothing further is no description)
      if (!Trim(m[2]).empty()) current->lines.push_back(Trim(m[2]));
    } else if (current != nullptr && line.rfind(std::string(31, ' ') + "| ", 0) == 0) {
      current->lines.push_back(line.substr(33));
    } else {
      current = nullptr;
    }
  }
  return read;
}

// The lines as Synchronet's File.readAll() gives them: at most 512 bytes each.
Lines SynchronetLines(const std::string& path) {
  const std::string text = ReadFileBytes(path);
  Lines lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && end - at < 512)
      if (text[end++] == '\n') break;
    std::string line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
    at = end;
  }
  return lines;
}

ReadList ReadAsSynchronet(const Lines& lines, std::size_t offset) {
  static const std::regex entry(R"(^(\w+[\w\-\!\#\.]*)\W+[^A-Za-z]*(.*))");
  static const std::regex further(R"(\W+\|\s+(.*))");
  ReadList read;
  ReadEntry* current = nullptr;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, entry, std::regex_constants::match_continuous)) {
      current = &read[m[1]];
      ++current->times;
      // Without the column, the text after the name's non-word characters and non-letters.
      const std::string text = offset == 0            ? Trim(m[2])
                               : line.size() > offset ? Trim(line.substr(offset))
                                                      : "";
      if (!text.empty()) current->lines.push_back(text);
    } else if (current != nullptr && std::regex_search(line, m, further)) {
      current->lines.push_back(m[1]);
    }
  }
  return read;
}

ReadList ReadAsMaximus(const Lines& lines) {
  ReadList read;
  std::string* text = nullptr;
  std::vector<std::string> joined;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    const unsigned char first = static_cast<unsigned char>(line[0]);
    if (first <= ' ' || line[0] == '-' || first >= 127) {
      const std::size_t bar = line.find_first_not_of(" \t");
      if (text != nullptr && bar != std::string::npos && (line[bar] == '|' || line[bar] == '+')) {
        std::string more = line.substr(bar + 1);
        if (more.empty() || !std::isspace(static_cast<unsigned char>(more[0]))) *text += ' ';
        *text += more;
      }
      continue;
    }
    const std::size_t end = line.find_first_of(" \t");
    ReadEntry& entry = read[line.substr(0, end)];
    ++entry.times;
    entry.lines.assign(1, end == std::string::npos ? "" : Trim(line.substr(end)));
    text = &entry.lines[0];
  }
  // The download counter goes, with the blanks after it.
  static const std::regex counter(R"(^\[[ \d]*\] *)");
  for (auto& [name, entry] : read) entry.lines[0] = std::regex_replace(entry.lines[0], counter, "");
  return read;
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
  return text;
}

// Every reader finds each name once and the same text (Maximus joined, Synchronet
// without the further lines' leading blanks).
void ExpectReadersAgree(const std::string& files_bbs) {
  SCOPED_TRACE(files_bbs);
  const Lines lines = FileLines(files_bbs);
  const ReadList enigma = ReadAsEnigma(lines);
  const ReadList synchronet =
      ReadAsSynchronet(SynchronetLines(files_bbs), kFilesBbsDescriptionOffset);
  const ReadList maximus = ReadAsMaximus(lines);
  std::size_t entries = 0;
  for (const std::string& line : lines) entries += !line.empty() && line[0] != ' ';
  EXPECT_EQ(enigma.size(), entries);
  for (const auto& [name, entry] : enigma) {
    EXPECT_EQ(entry.times, 1) << name;
    ASSERT_EQ(maximus.count(name), 1u) << name;
    EXPECT_EQ(Trim(maximus.at(name).lines[0]), Trim(Joined(entry.lines))) << name;
    if (synchronet.count(name) == 0) continue;  // a name of characters it does not take
    Lines trimmed;
    for (const std::string& line : entry.lines) trimmed.push_back(Trim(line));
    Lines theirs;
    for (const std::string& line : synchronet.at(name).lines) theirs.push_back(Trim(line));
    EXPECT_EQ(theirs, trimmed) << name;
  }
}

// The CP/M disc, walked and exported: each file every listing names is an entry of its
// own area's FILES.BBS once, with the description its listing gives; the same from an
// image of the disc whose tree TARNO_MOUNT_D names.
TEST(AreaExport, CpmDiscEveryNamedFileOnceInItsAreaAndTheSameFromAnImage) {
  test::ScratchDirectory dir;
  test::CpmDisc disc;
  std::filesystem::create_directories(dir / "cd");
  if (!test::BuildCpmDisc(test::kSharedListings, dir / "cd", disc))
    GTEST_SKIP() << "needs the CP/M master index in " << test::kSharedListings;
  ASSERT_EQ(test::RunHeadless(dir, "/S", "D:\\\n").code, 0);
  const test::HeadlessOutcome batch = test::RunHeadless(dir, "/B /Q /E", "");
  ASSERT_EQ(batch.code, 0) << batch.err;
  EXPECT_NE(batch.out.find("IMPORT: 602 areas, "), std::string::npos) << batch.out.substr(0, 2000);

  const Lines areas = test::DosLines(dir / "TARNODIR.FAR");
  const Lines filebone = FileLines(dir / "IMPORT/FILEBONE.NA");
  ASSERT_EQ(filebone.size(), areas.size());
  std::set<std::string> titles;
  std::map<std::string, std::set<std::string>> exported;  // directory below the root: names
  for (std::size_t i = 0; i < areas.size(); ++i) {
    static const std::regex area_line(R"(^Area (\S+) 0 ! (.+)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(filebone[i], m, area_line)) << filebone[i];
    const std::string directory = m[1];
    EXPECT_TRUE(titles.insert(m[2]).second) << "title twice: " << filebone[i];
    ASSERT_EQ(directory.rfind(dir / "cd", 0), 0u) << directory;
    std::string below = directory.substr((dir / "cd").size());
    if (!below.empty()) below.erase(0, 1);
    for (char& c : below)
      if (c == '/') c = '\\';
    const std::string listing = areas[i].substr(0, areas[i].find('.'));
    const std::string files_bbs = dir / ("IMPORT/" + listing + "/FILES.BBS");
    for (const auto& [name, entry] : ReadAsEnigma(FileLines(files_bbs))) {
      EXPECT_EQ(entry.times, 1) << files_bbs << " " << name;
      EXPECT_TRUE(exported[below].insert(name).second) << below << "\\" << name;
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory) / name))
          << directory << "/" << name;
    }
    if (i < 40) ExpectReadersAgree(files_bbs);
  }
  // Every name on the disc that a listing names, in its own directory's area.
  std::uint64_t named = 0;
  for (const auto& [below, model] : disc.directories)
    for (const auto& [name, file] : model.files)
      if (file.named) {
        ++named;
        EXPECT_EQ(exported[below].count(name), 1u) << below << "\\" << name;
      }
  EXPECT_GT(named, 19000u);

  // Descriptions whole: the master index's text after name, size and date, blanks merged.
  // (with its indented lines, each a line of its own).
  std::map<std::string, std::string> index_text;
  std::map<std::string, int> index_times;  // a name in two sections is left out
  std::string* text_in_hand = nullptr;
  for (const std::string& line :
       test::DosLines(test::kSharedListings + "/" + test::kCpmMasterIndex)) {
    static const std::regex entry(R"(^(\S+) +\d+ +\d\d-\d\d-\d+ +(\S.*)$)");
    static const std::regex blanks(" +");
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      ++index_times[m[1]];
      text_in_hand = &index_text[m[1]];
      *text_in_hand = std::regex_replace(Trim(m[2]), blanks, " ");
    } else if (text_in_hand != nullptr && !line.empty() && line[0] == ' ' && !Trim(line).empty()) {
      *text_in_hand += " " + std::regex_replace(Trim(line), blanks, " ");
    } else {
      text_in_hand = nullptr;
    }
  }
  const ReadList beehive = ReadAsEnigma(FileLines(dir / "IMPORT/DIR17/FILES.BBS"));
  ASSERT_FALSE(beehive.empty());
  std::size_t compared = 0;
  for (const auto& [name, entry] : beehive) {
    const auto text = index_text.find(name);
    if (text == index_text.end() || index_times[name] != 1 ||
        text->second.find('|') != std::string::npos)
      continue;
    ++compared;
    EXPECT_EQ(Joined(entry.lines), text->second) << name;
  }
  EXPECT_GT(compared, 10u);

  // The image: the tree's names (the files empty, sizes play no part here), an ISO of
  // it, and TARNO_MOUNT_D naming the tree as where the disc is mounted.
  if (!test::HaveXorriso()) GTEST_SKIP() << "the image half needs xorriso";
  test::ScratchDirectory image_dir;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir / "cd")) {
    const std::string to = image_dir / ("tree" + item.path().string().substr((dir / "cd").size()));
    if (item.is_directory()) {
      std::filesystem::create_directories(to);
    } else {
      const std::string name = item.path().filename().string();
      const bool listing = name == "00-INDEX.TXT" || name == "FILES.BBS" || name == "FILES.PCB";
      if (listing)
        std::filesystem::copy_file(item.path(), to);
      else
        image_dir.Write(to.substr(image_dir.Path().size() + 1), "");
    }
  }
  ASSERT_TRUE(test::MakeIsoImage(image_dir / "tree", image_dir / "disc.iso",
                                 "-iso-level 3 -relaxed-filenames"));
  const std::string image_env = "cd " + test::Quote(image_dir.Path()) +
                                " && TARNO_DRIVE_D=" + test::Quote(image_dir / "disc.iso") +
                                " TARNO_MOUNT_D=" + test::Quote(image_dir / "tree") + " " +
                                test::Quote(test::kConverterProgram);
  image_dir.Write("input.txt", "D:\\\n");
  ASSERT_EQ(std::system((image_env + " /S <input.txt >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((image_env + " /B /Q /E >out.txt 2>&1").c_str()), 0)
      << image_dir.Read("out.txt");
  for (const std::string& area : areas) {
    const std::string listing = area.substr(0, area.find('.'));
    EXPECT_EQ(image_dir.Read("IMPORT/" + listing + "/FILES.BBS"),
              dir.Read("IMPORT/" + listing + "/FILES.BBS"))
        << listing;
  }
  std::string host_filebone = dir.Read("IMPORT/FILEBONE.NA");
  for (std::size_t at; (at = host_filebone.find(dir / "cd")) != std::string::npos;)
    host_filebone.replace(at, (dir / "cd").size(), image_dir / "tree");
  EXPECT_EQ(image_dir.Read("IMPORT/FILEBONE.NA"), host_filebone);
}

// A small disc: names in lower case on the host, a listing that names a file twice, a
// further line with its bar, code page 437 letters, and an archive whose FILE_ID.DIZ
// holds ANSI colours, a tab, art and more than 30 lines.
class SmallExport : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("TARNOHDR.DAT", "header\r\n");
    std::string diz = "\x1B[1;33mSUPER\x1B[0m Tool\tv1.0\r\n";  // colours whole, tab a blank
    diz += "\r\n";                                              // a blank line kept
    diz += "\xB0\xB1\xB2\r\n";                                  // art the listing does not show
    diz += "  \xDB\xDB\xB2\xB1\xB0 art \xC9\xCD\xBB\r\n";       // CP437 art, its indent kept
    for (int i = 4; i <= 32; ++i) diz += "line " + std::to_string(i) + "\r\n";
    dir_.Write("cd/files/super.zip", test::ZipBytes({test::StoredMember("FILE_ID.DIZ", diz)}));
    dir_.Write("cd/files/pkz204g.exe", "MZ");
    dir_.Write("cd/files/readme.txt", "text");
    dir_.Write("cd/files/FILES.BBS",
               "PKZ204G.EXE  PKZIP 2.04g \x82t\x82 release\r\n"
               "             | with its docs\r\n"
               "SUPER.ZIP\r\n"
               "MISSING.ZIP  not on the disc\r\n"
               "pkz204g.exe  PKZIP again, another text\r\n"
               "README.TXT   3D read me first\r\n");
    dir_.Write("TARNODIR.CFG", "END\r\nD:\\FILES\\FILES.BBS D:\\FILES \"Files\" /F /Z\r\n");
  }
  test::ScratchDirectory dir_;
};

TEST_F(SmallExport, FilesBbsByteForByte) {
  const test::HeadlessOutcome run = test::RunHeadless(dir_, "/B /Q /E", "");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  std::string expected =
      "pkz204g.exe   [0]  PKZIP 2.04g \x82t\x82 release\r\n"
      "                               | with its docs\r\n"
      "                               | PKZIP again, another text\r\n"
      "super.zip     [0]  SUPER Tool v1.0\r\n"
      "                               | \r\n"
      "                               | \xB0\xB1\xB2\r\n"
      "                               |   \xDB\xDB\xB2\xB1\xB0 art \xC9\xCD\xBB\r\n";
  // The 30 lines the listing shows (line 31 its last), the blank and art lines among them.
  for (int i = 4; i <= 31; ++i)
    expected += "                               | line " + std::to_string(i) + "\r\n";
  expected += "readme.txt    [0]  3D read me first\r\n";
  EXPECT_EQ(dir_.Read("IMPORT/1/FILES.BBS"), expected);
  EXPECT_EQ(dir_.Read("IMPORT/FILEBONE.NA"), "Area " + (dir_ / "cd/files") + " 0 ! Files\r\n");
  // (the report wraps at 80 columns)
  EXPECT_NE(run.out.find("IMPORT: 1 area, 3 entries, 3 descriptions, 0 files with none, 1 entry "
                         "not on the\n  disc"),
            std::string::npos)
      << run.out;
  ExpectReadersAgree(dir_ / "IMPORT/1/FILES.BBS");
  // Synchronet without the column loses the "3" of "3D": why README.TXT gives it.
  EXPECT_EQ(
      ReadAsSynchronet(SynchronetLines(dir_ / "IMPORT/1/FILES.BBS"), 0)["readme.txt"].lines[0],
      "D read me first");
  const std::string readme = dir_.Read("IMPORT/README.TXT");
  for (const char* command :
       {"addfiles.js", "fb import-areas", "fb scan --desc-file", "[Import_FILES.BBS]", "FileList "})
    EXPECT_NE(readme.find(command), std::string::npos) << command;
  EXPECT_NE(readme.find("'" + (dir_ / "IMPORT/1/FILES.BBS") + "' 19"), std::string::npos);
  // The listing itself: the colour codes gone whole, the tab a blank, still cut at 45.
  const std::string listing = dir_.Read("1");
  EXPECT_NE(listing.find("SUPER Tool v1.0"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("[1;33m"), std::string::npos);
}

TEST_F(SmallExport, EachRunReplacesTheWholeDirectory) {
  dir_.Write("IMPORT/OLD/FILES.BBS", "stale\r\n");
  ASSERT_EQ(test::RunHeadless(dir_, "/B /Q /E", "").code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "IMPORT/OLD"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "IMPORT/1/FILES.BBS"));
  for (const auto& item : std::filesystem::directory_iterator(dir_.Path()))
    EXPECT_NE(item.path().filename().string().rfind(".IMPORT", 0), 0u) << item.path();
  // Mystic's form: the area line names its tag.
  ASSERT_EQ(test::RunHeadless(dir_, "/B /Q /E:MYSTIC", "").code, 0);
  EXPECT_EQ(dir_.Read("IMPORT/FILEBONE.NA"), "Area 1 0 ! Files\r\n");
  // Without /E nothing is touched.
  ASSERT_EQ(test::RunHeadless(dir_, "/B /Q", "").code, 0);
  EXPECT_EQ(dir_.Read("IMPORT/FILEBONE.NA"), "Area 1 0 ! Files\r\n");
}

TEST_F(SmallExport, AnExportThatCannotBeWrittenNamesItAndKeepsTheListings) {
  dir_.Write("IMPORT", "a file of that name\r\n");
  const test::HeadlessOutcome run = test::RunHeadless(dir_, "/B /Q /E", "");
  EXPECT_EQ(run.code, 5) << run.out << run.err;
  EXPECT_NE(run.err.find("IMPORT"), std::string::npos) << run.err;
  EXPECT_EQ(dir_.Read("IMPORT"), "a file of that name\r\n");
  EXPECT_NE(dir_.Read("1").find("PKZ204G.EXE"), std::string::npos);
  EXPECT_EQ(dir_.Read("TARNODIR.FAR"), "1 Files\r\n");
}

TEST_F(SmallExport, DirectoryRunExportsItsListings) {
  const test::HeadlessOutcome run =
      test::RunHeadless(dir_, "/D /Z /Q /E", "D:\\FILES\nUPLOADS.LST\nN\n");
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  const ReadList read = ReadAsEnigma(FileLines(dir_ / "IMPORT/UPLOADS/FILES.BBS"));
  ASSERT_EQ(read.count("super.zip"), 1u);
  EXPECT_EQ(read.at("super.zip").lines.size(), 32u);
  EXPECT_EQ(read.count("pkz204g.exe"), 1u);
  EXPECT_TRUE(read.at("pkz204g.exe").lines.empty());
  EXPECT_NE(dir_.Read("IMPORT/FILEBONE.NA").find("Area " + (dir_ / "cd/files") + " 0 ! "),
            std::string::npos);
}

// Areas as the importers meet them: files without descriptions first (ENiGMA decides
// its form by the first ten lines), a name that starts with a character Synchronet
// does not take for a name (its further lines would join the entry before), and
// names that are longer than 12 on the host (code page 437 letters in UTF-8), which
// ENiGMA does not read, first in their listing.
TEST(AreaExport, EachImporterFindsEveryEntryItReadsWithItsOwnText) {
  test::ScratchDirectory dir;
  std::string listing;
  for (int i = 1; i <= 11; ++i) {
    const std::string name = "bare" + std::to_string(i) + ".com";
    dir.Write("cd/area/" + name, "x");
    listing += name + "\r\n";
  }
  dir.Write("cd/area/plain.zip", "x");
  dir.Write("cd/area/~tilde.zip", "x");
  listing += "plain.zip  Plain text\r\n~tilde.zip  Tilde text\r\n | tilde more\r\n";
  dir.Write("cd/area/FILES.BBS", listing);
  listing.clear();
  for (int i = 1; i <= 6; ++i) {
    const std::string n = std::to_string(i);
    dir.Write("cd/long/C\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89" + n + ".ZIP", "x");
    listing += "C\x90\x90\x90\x90\x90\x90" + n;
    listing += ".ZIP  Long " + n + "\r\n | its second line\r\n";
  }
  dir.Write("cd/long/plain.zip", "x");
  listing += "plain.zip  Plain text\r\n";
  dir.Write("cd/long/FILES.BBS", listing);
  dir.Write("TARNOHDR.DAT", "header\r\n");
  dir.Write("TARNODIR.CFG",
            "END\r\nD:\\AREA\\FILES.BBS D:\\AREA \"CP/M: Files\" /F\r\n"
            "D:\\LONG\\FILES.BBS D:\\LONG \"CON\" /F\r\n");
  const test::HeadlessOutcome run = test::RunHeadless(dir, "/B /Q /E", "");
  ASSERT_EQ(run.code, 0) << run.out << run.err;

  const std::string files_bbs = dir / "IMPORT/1/FILES.BBS";
  const ReadList enigma = ReadAsEnigma(FileLines(files_bbs));
  ASSERT_EQ(enigma.size(), 13u) << dir.Read("IMPORT/1/FILES.BBS");
  EXPECT_TRUE(enigma.at("bare1.com").lines.empty());
  EXPECT_EQ(enigma.at("plain.zip").lines, Lines({"Plain text"}));
  EXPECT_EQ(enigma.at("~tilde.zip").lines, Lines({"Tilde text", "tilde more"}));
  const ReadList synchronet = ReadAsSynchronet(SynchronetLines(files_bbs), 0);
  EXPECT_EQ(synchronet.at("plain.zip").lines, Lines({"Plain text"}));
  EXPECT_TRUE(synchronet.at("bare1.com").lines.empty());
  const ReadList maximus = ReadAsMaximus(FileLines(files_bbs));
  EXPECT_EQ(maximus.at("plain.zip").lines[0], "Plain text");
  EXPECT_EQ(maximus.at("bare1.com").lines[0], "");

  const ReadList long_names = ReadAsEnigma(FileLines(dir / "IMPORT/2/FILES.BBS"));
  ASSERT_EQ(long_names.size(), 1u) << dir.Read("IMPORT/2/FILES.BBS");
  EXPECT_EQ(long_names.at("plain.zip").lines, Lines({"Plain text"}));

  // ENiGMA's area tags, as import-areas makes them of the titles (file-name characters
  // out first: "CP/M" gives "cpm"); a title that gives no tag gets its path.
  const std::string readme = dir.Read("IMPORT/README.TXT");
  EXPECT_NE(readme.find("FILES.BBS' 'cpm_files'\r\n"), std::string::npos) << readme;
  EXPECT_EQ(dir.Read("IMPORT/FILEBONE.NA"), "Area " + (dir / "cd/area") +
                                                " 0 ! CP/M: Files\r\nArea " + (dir / "cd/long") +
                                                " 0 ! CON D:\\LONG\\\r\n");
}

}  // namespace
}  // namespace tarno::export_readers
