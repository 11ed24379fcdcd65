// SPDX-License-Identifier: MIT
// Descriptions read from inside archives: which files are tried, which member is
// taken, what hostile archives give, how much of them is read, and the lines a
// description becomes.

#include "common/dos/archive_description.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "common/dos/host_back_end.h"
#include "support/iso_image.h"
#include "support/scratch_directory.h"
#include "support/seven_zip_bomb.h"
#include "support/zip_archive.h"

namespace tarno {
namespace {

using test::DeflatedZeros;
using test::EncryptedMember;
using test::StoredMember;
using test::ZipBytes;
using test::ZipMember;

// Builds ZIP, 7-Zip and LHA archives in a scratch directory, reads them and compares the
// description, the outcome and the reason with what each case expects. Most cases pass through
// Put, which writes the bytes, and ReadFile, which opens them through HostBackEnd behind a
// CountingReader, so the bytes taken can be checked as well. The memory ceiling and the image
// drive are tested through ArchiveReader, which takes a path instead of an open file. The text
// below is the description most archives here hold, and it must come back byte for byte, line ends
// included.
constexpr std::string_view kDiz = "GAME 1.0 - A fine game\r\n  with levels.\r\n";

// Forwards to a host file and counts what is read, so a test sees how little of an
// archive was taken.
class CountingReader final : public FileReader {
 public:
  explicit CountingReader(std::unique_ptr<FileReader> file) : file_(std::move(file)) {}
  // Counts what was delivered, not what was asked for. Bytes read again after a Seek or Rewind
  // count again, so the total is the work done and may exceed the file's size.
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    const int error = file_->Read(buffer, size, got);
    bytesRead += got;
    return error;
  }
  int Rewind() override { return file_->Rewind(); }
  // A seek adds nothing to the count, which is how a test tells a member that was jumped over from
  // one that was read through.
  int Seek(std::uint64_t offset) override { return file_->Seek(offset); }
  int Info(EntryInfo& info) const override { return file_->Info(info); }
  // Bytes copied this way are not counted: bytesRead covers Read alone.
  int CopyTo(int out_fd, const CopyCancel& cancelled) override {
    return file_->CopyTo(out_fd, cancelled);
  }
  bool IsHostFile(dev_t dev, ino_t ino) const override { return file_->IsHostFile(dev, ino); }

  std::uint64_t bytesRead = 0;

 private:
  std::unique_ptr<FileReader> file_;
};

struct Read {
  ArchiveDescription description;
  std::uint64_t bytesRead = 0;
};

// The format comes from name and the bytes from host_path. A file that does not open is recorded
// as a failure and gives an empty Read; ASSERT_EQ cannot be used here, as it needs a function that
// returns nothing.
Read ReadFile(const std::string& host_path, std::string_view name) {
  HostBackEnd host(false);
  std::unique_ptr<FileReader> file;
  EXPECT_EQ(host.OpenRead(host_path, file), 0) << host_path;
  if (!file) return {};
  CountingReader counting(std::move(file));
  Read read{ReadArchiveDescription(counting, ArchiveFormatOf(name))};
  // Copied only once the description has been read; until then the field holds its default of 0.
  read.bytesRead = counting.bytesRead;
  return read;
}

TEST(ArchiveKind, ByExtensionInAnyCase) {
  struct Case {
    std::string_view name;
    ArchiveKind kind;
  };
  // Only the last extension of the last path part counts: GAME.ZIP.TXT is a TXT, the README below
  // a directory called GAME.ZIP has no extension, and a file called just ZIP has none either.
  for (const Case& c : std::vector<Case>{
           {"GAME.ZIP", ArchiveKind::kArchive},
           {"game.lzh", ArchiveKind::kArchive},
           {"D:\\FILES\\TOOL.Lha", ArchiveKind::kArchive},
           {"ARC.RAR", ArchiveKind::kArchive},
           {"ARC.7z", ArchiveKind::kArchive},
           {"SETUP.CAB", ArchiveKind::kArchive},
           {"PKZ204G.EXE", ArchiveKind::kSelfExtractor},
           {"OLD.ARJ", ArchiveKind::kNone},
           {"OLD.ARC", ArchiveKind::kNone},
           {"OLD.ZOO", ArchiveKind::kNone},
           {"ZIP", ArchiveKind::kNone},
           {"D:\\GAME.ZIP\\README", ArchiveKind::kNone},
           {"GAME.ZIP.TXT", ArchiveKind::kNone},
       }) {
    EXPECT_EQ(ArchiveKindOf(c.name), c.kind) << c.name;
  }
}

TEST(DescriptionLines, CleanedAsListingLinesUpToCtrlZ) {
  struct Case {
    std::string_view what;
    std::string text;
    std::vector<std::string> lines;
  };
  // Forty lines go in and the first thirty must come out, so the cut falls in the middle of good
  // text.
  std::string many;
  for (int i = 1; i <= 40; ++i) many += "line " + std::to_string(i) + "\r\n";
  std::vector<std::string> thirty;
  for (int i = 1; i <= 30; ++i) thirty.push_back("line " + std::to_string(i));
  // Code page 437 art: box drawing and shading around the text, a SAUCE-like record
  // after the Ctrl-Z.
  const std::string art =
      "\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\r\n"
      "\xba  SUPER\xb0\xb1\xb2GAME  \xba\r\n"
      "\xba  v2.0 | VGA \xba\r\n"
      "\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\r\n"
      "\x1aSAUCE00 Title of the art\r\nmore record";
  // In the art case the rows of pure box drawing vanish as blank lines, the shading goes without
  // leaving a blank, so SUPER and GAME join, and the bar before VGA goes while the blanks around
  // it become one. Some literals are split in two because a hex escape takes every hex digit after
  // it: "\x07" followed directly by 6 would be read as one number.
  for (const Case& c : std::vector<Case>{
           {"line ends of every kind", "one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
           {"blank lines at both ends and between go",
            "\r\n  \r\nfirst\r\n\r\nsecond\r\n\r\n",
            {"first", "second"}},
           {"spaces merged, leading one dropped", "   Indented    text   ", {"Indented text"}},
           {"Ctrl-Z ends the text",
            "kept\r\n\x1a"
            "after\r\n",
            {"kept"}},
           {"art keeps its ASCII", art, {"SUPERGAME", "v2.0 VGA"}},
           {"a tab is a blank, other controls go",
            "Name:\tWinZip\x07"
            "6",
            {"Name: WinZip6"}},
           {"ANSI sequences go whole",
            "\x1b[1;33mYellow\x1b[0m \x1b[2J\x1b[10;20Hplaced\x1b",
            {"Yellow placed"}},
           {"at most 30 lines", many, thirty},
           {"a line is cut at 255", std::string(300, 'x'), {std::string(255, 'x')}},
           {"nothing", "", {}},
       }) {
    EXPECT_EQ(DescriptionLines(c.text), c.lines) << c.what;
  }
}

class ArchiveFiles : public ::testing::Test {
 protected:
  // Gives back the host path of the file. A loop may put several archives under one name, so each
  // must be read before the next is put.
  std::string Put(std::string_view name, std::string_view bytes) {
    dir_.Write(name, bytes);
    return dir_ / name;
  }
  // The same name serves for the file and for choosing the format, and stub is what stands before
  // the archive, as in a self-extractor.
  Read ReadZip(std::string_view name, const std::vector<ZipMember>& members,
               std::string_view stub = {}) {
    return ReadFile(Put(name, ZipBytes(members, stub)), name);
  }

  test::ScratchDirectory dir_;
};

TEST_F(ArchiveFiles, TakesTheTopLevelDescriptionMember) {
  struct Case {
    std::string_view what;
    std::vector<ZipMember> members;
    ArchiveReading reading;
    std::string_view text;
  };
  // The DESC.SDI that comes first catches a reader that takes the first name it knows.
  // kNoDescription means the archive was read and holds none; kNotRead means that the description
  // could not be had, so encryption matters only when it is the description that is encrypted.
  for (const Case& c : std::vector<Case>{
           {"FILE_ID.DIZ among others",
            {StoredMember("GAME.EXE", "MZ program"), StoredMember("FILE_ID.DIZ", kDiz),
             StoredMember("README.TXT", "read me")},
            ArchiveReading::kDescription,
            kDiz},
           {"no description member",
            {StoredMember("GAME.EXE", "MZ"), StoredMember("README.TXT", "read me")},
            ArchiveReading::kNoDescription,
            ""},
           {"DESC.SDI only",
            {StoredMember("GAME.EXE", "MZ"), StoredMember("DESC.SDI", "From the SDI")},
            ArchiveReading::kDescription,
            "From the SDI"},
           {"FILE_ID.DIZ wins over a DESC.SDI before it",
            {StoredMember("DESC.SDI", "From the SDI"), StoredMember("FILE_ID.DIZ", kDiz)},
            ArchiveReading::kDescription,
            kDiz},
           {"the name in lower case",
            {StoredMember("file_id.diz", kDiz)},
            ArchiveReading::kDescription,
            kDiz},
           {"in a subdirectory: not the archive's",
            {StoredMember("DOCS/FILE_ID.DIZ", kDiz), StoredMember("GAME.EXE", "MZ")},
            ArchiveReading::kNoDescription,
            ""},
           {"an encrypted member beside a plain description",
            {EncryptedMember("GAME.EXE", "MZ secret"), StoredMember("FILE_ID.DIZ", kDiz)},
            ArchiveReading::kDescription,
            kDiz},
           {"the description encrypted",
            {EncryptedMember("FILE_ID.DIZ", kDiz)},
            ArchiveReading::kNotRead,
            ""},
       }) {
    const Read read = ReadZip("GAME.ZIP", c.members);
    EXPECT_EQ(read.description.reading, c.reading) << c.what;
    EXPECT_EQ(read.description.text, c.text) << c.what;
  }
}

TEST_F(ArchiveFiles, BrokenAndTruncatedArchivesAreNotRead) {
  const std::string good = ZipBytes({StoredMember("FILE_ID.DIZ", kDiz)});
  struct Case {
    std::string_view what;
    std::string bytes;
  };
  std::string bad_data = good;
  // A ZIP's local header is 30 bytes, then come the 11 of the name FILE_ID.DIZ, so this is the
  // fourth byte of the stored text: the E of GAME, 0x45, becomes 0x10. As the member is stored and
  // not packed, the byte still reads without trouble and only the CRC tells.
  bad_data[30 + 11 + 3] ^= 0x55;  // a byte of the member: its CRC no longer holds
  // The 22 bytes cut off are the end record of a ZIP without a comment. The member before it is
  // whole, yet the archive must not be read, since that record is what leads to the central
  // directory.
  for (const Case& c : std::vector<Case>{
           {"not an archive at all", "This is a text file, not a ZIP.\r\n"},
           {"empty", ""},
           {"cut in half", good.substr(0, good.size() / 2)},
           {"the end record lost", good.substr(0, good.size() - 22)},
           {"a damaged member", bad_data},
       }) {
    EXPECT_EQ(ReadFile(Put("BROKEN.ZIP", c.bytes), "BROKEN.ZIP").description.reading,
              ArchiveReading::kNotRead)
        << c.what;
  }
}

TEST_F(ArchiveFiles, SelfExtractorsAndOtherNames) {
  // The stub begins with MZ as a DOS program does. A ZIP is found from its end, so the 2003 bytes
  // before it need not hide it.
  const std::string stub = "MZ\x90" + std::string(2000, '\x11');
  // A self-extractor: the program, then the archive.
  EXPECT_EQ(ReadZip("PKZ.EXE", {StoredMember("FILE_ID.DIZ", kDiz)}, stub).description.text, kDiz);
  // A program that holds no archive is no archive, and not counted as unreadable.
  EXPECT_EQ(ReadFile(Put("TOOL.EXE", stub), "TOOL.EXE").description.reading,
            ArchiveReading::kNoArchive);
  // A name libarchive cannot read is never opened, whatever it holds.
  const Read arj = ReadZip("OLD.ARJ", {StoredMember("FILE_ID.DIZ", kDiz)});
  // The bytes are a good ZIP, so it can only be the name that turned them away.
  EXPECT_EQ(arj.description.reading, ArchiveReading::kNoArchive);
  EXPECT_EQ(arj.bytesRead, 0u);
}

TEST_F(ArchiveFiles, BombsStopAtTheDescriptionLimit) {
  constexpr std::uint64_t kGigabyte = 1ull << 30;
  struct Case {
    std::string_view what;
    ZipMember bomb;
  };
  // A check of the declared size would stop the first bomb but pass the second, which claims 100
  // bytes. That one is stopped only by counting what really comes out.
  for (const Case& c : std::vector<Case>{
           {"a description that says it is a gigabyte", DeflatedZeros("FILE_ID.DIZ", kGigabyte)},
           {"a description that says 100 bytes and inflates to a gigabyte",
            DeflatedZeros("FILE_ID.DIZ", kGigabyte, 100)},
       }) {
    // The packed size sets the bound: a sixth of 6 MiB is 1 MiB, far more than the limit needs and
    // far less than the whole stream.
    const std::uint64_t archive_size = c.bomb.data.size();
    const Read read = ReadZip("BOMB.ZIP", {c.bomb});
    EXPECT_EQ(read.description.reading, ArchiveReading::kNotRead) << c.what;
    EXPECT_TRUE(read.description.text.empty()) << c.what;
    // Inflating 64 KiB takes well under 1 MiB of a 6 MiB stream.
    EXPECT_LT(read.bytesRead, archive_size / 6) << c.what;
  }
}

TEST_F(ArchiveFiles, ZipMembersBeforeTheDescriptionArePassedWithASeek) {
  // Half a gigabyte of packed data before the description: a ZIP is read from its
  // central directory, so only the ends of the file are read.
  const ZipMember big = DeflatedZeros("GAME.DAT", 512ull << 20);
  const Read read = ReadZip("BIG.ZIP", {big, StoredMember("FILE_ID.DIZ", kDiz)});
  EXPECT_EQ(read.description.text, kDiz);
  // Reading the big member through just once would overrun this bound eightfold.
  EXPECT_LT(read.bytesRead, big.data.size() / 8);
}

// The tests of the skip limit need the members packed in the order given, with the description
// last.
std::string SevenZip(const std::vector<std::pair<std::string, std::string>>& members) {
  return test::SevenZipArchive(members);
}

TEST_F(ArchiveFiles, SolidArchivesPassOnlyUpToTheLimit) {
  // Members of a solid archive share one packed stream, so the ones before the description must be
  // unpacked to reach it. Here that is the 10 bytes of GAME.EXE; in the second archive it is 1 KiB
  // more than kSkippedBytes allows, and the same description is then out of reach.
  const std::string small =
      SevenZip({{"GAME.EXE", "MZ program"}, {"FILE_ID.DIZ", std::string(kDiz)}});
  EXPECT_EQ(ReadFile(Put("SMALL.7Z", small), "SMALL.7Z").description.text, kDiz);
  const std::string solid = SevenZip(
      {{"GAME.DAT", std::string(kSkippedBytes + 1024, '\0')}, {"FILE_ID.DIZ", std::string(kDiz)}});
  EXPECT_EQ(ReadFile(Put("SOLID.7Z", solid), "SOLID.7Z").description.reading,
            ArchiveReading::kNotRead);
}

// A name says the format: a 7-Zip archive named .ZIP is no ZIP, and no other reader
// meets it; a program is read by its content.
TEST_F(ArchiveFiles, EachNameIsReadAsTheFormatItSays) {
  const std::string seven = SevenZip({{"FILE_ID.DIZ", std::string(kDiz)}});
  const std::string zip = ZipBytes({StoredMember("FILE_ID.DIZ", kDiz)});
  EXPECT_EQ(ReadFile(Put("GAME.7Z", seven), "GAME.7Z").description.text, kDiz);
  // Both archives are sound and are read under their own extensions in this file, so only the
  // mismatch of name and content can be the cause.
  for (const auto& [name, bytes] : {std::pair{"GAME.ZIP", seven}, std::pair{"ZIPPED.7Z", zip},
                                    std::pair{"GAME.RAR", zip}, std::pair{"GAME.LZH", seven}}) {
    const Read read = ReadFile(Put(name, bytes), name);
    EXPECT_EQ(read.description.reading, ArchiveReading::kNotRead) << name;
    EXPECT_EQ(read.description.problem, ArchiveProblem::kNotItsFormat) << name;
  }
  // A 7-Zip self-extractor's archive starts past its program, 156 KiB in at least.
  const std::string program = "MZ\x90" + std::string(0x28000, '\x11');
  // 0x28000 is 163840 bytes, or 160 KiB; with the three bytes before them the archive begins at
  // offset 163843, just past the least a 7-Zip program takes.
  EXPECT_EQ(ReadFile(Put("SETUP.EXE", program + seven), "SETUP.EXE").description.text, kDiz);
  // This description is made by hand, with no file behind it: the sentence follows from the
  // problem and the format passed in.
  EXPECT_EQ(ArchiveProblemText({ArchiveReading::kNotRead, {}, ArchiveProblem::kNotItsFormat, 0},
                               ArchiveFormat::kZip),
            "it is no ZIP archive, whatever its name says");
}

// Each archive not read says why, as the report names it.
TEST_F(ArchiveFiles, AnArchiveNotReadGivesItsReason) {
  // CUT.ZIP keeps 60 bytes: 41 of header and name, then 19 of the 40 in the description. It still
  // starts like a ZIP, but with its central directory gone it is reported as not being one.
  const struct {
    const char* name;
    std::string bytes;
    ArchiveProblem problem;
    const char* text;
  } cases[] = {
      {"LOCKED.ZIP", ZipBytes({EncryptedMember("FILE_ID.DIZ", kDiz)}), ArchiveProblem::kEncrypted,
       "its description is encrypted"},
      {"BOMB.ZIP", ZipBytes({DeflatedZeros("FILE_ID.DIZ", 1ull << 30)}), ArchiveProblem::kTooLong,
       "its description holds more than 64 KiB"},
      {"SOLID.7Z",
       SevenZip({{"GAME.DAT", std::string(kSkippedBytes + 1024, '\0')},
                 {"FILE_ID.DIZ", std::string(kDiz)}}),
       ArchiveProblem::kSolidPastLimit, "reaching its description would unpack more than 16 MiB"},
      {"CUT.ZIP", ZipBytes({StoredMember("FILE_ID.DIZ", kDiz)}).substr(0, 60),
       ArchiveProblem::kNotItsFormat, "it is no ZIP archive, whatever its name says"},
  };
  for (const auto& c : cases) {
    const Read read = ReadFile(Put(c.name, c.bytes), c.name);
    EXPECT_EQ(read.description.reading, ArchiveReading::kNotRead) << c.name;
    EXPECT_EQ(read.description.problem, c.problem) << c.name;
    EXPECT_EQ(ArchiveProblemText(read.description, ArchiveFormatOf(c.name)), c.text) << c.name;
  }
}

// libarchive builds a 7-Zip archive's entry table as it reads the header, before any
// limit of ours: 11 KB that declare 20 million files took it to 1.8 GB. Read in its own
// process under the ceiling, the archive is not read, for want of memory, and the
// reading process stays within the ceiling.
TEST_F(ArchiveFiles, AHeaderOfMillionsOfFilesStaysUnderTheMemoryCeiling) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer build reads archives without a memory ceiling (its "
                  "allocator asks for address space far past it)";
#endif
  const std::string bomb = test::SevenZipHeaderBomb(20'000'000);
  // An empty string would pass the size check below and leave nothing to test.
  ASSERT_FALSE(bomb.empty());
  EXPECT_LT(bomb.size(), 64u << 10);
  const std::string path = Put("GAME.7Z", bomb);
  {
    // The block makes the reader end before getrusage is called: RUSAGE_CHILDREN covers only
    // children that have ended and been waited for.
    ArchiveReader reader;
    const ArchiveDescription read = reader.Read(path);
    EXPECT_EQ(read.reading, ArchiveReading::kNotRead);
    EXPECT_EQ(read.problem, ArchiveProblem::kTooMuchMemory);
  }  // the reading process ended and waited for
  struct rusage self, reader;
  getrusage(RUSAGE_SELF, &self);
  // For children ru_maxrss is the largest single one so far, not a sum, so a bigger child of an
  // earlier test in the same run would count here too. The margin allowed below, 64 << 10
  // kilobytes, is 64 MiB.
  getrusage(RUSAGE_CHILDREN, &reader);
  // Kilobytes: what the reader held beyond what it shared with this process.
  EXPECT_LT(reader.ru_maxrss, self.ru_maxrss + (64 << 10));
}

TEST_F(ArchiveFiles, LhaArchiveWhereAPackerIsInstalled) {
  if (system("command -v lha >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs the lha packer";
  dir_.Write("in/FILE_ID.DIZ", kDiz);
  dir_.Write("in/TOOL.COM", std::string(5000, '\x90'));
  // Packed from inside the directory so that the members have bare names; with a path before it,
  // FILE_ID.DIZ would lie in a subdirectory and not be taken. TOOL.COM is named first to give the
  // reader a member to pass.
  const std::string command =
      "cd '" + (dir_ / "in") + "' && lha aq ../TOOL.LZH TOOL.COM FILE_ID.DIZ >/dev/null 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir_ / "TOOL.LZH", "TOOL.LZH").description.text, kDiz);
}

TEST_F(ArchiveFiles, ReadThroughAnImageDrive) {
  if (!test::HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  const ZipMember big = DeflatedZeros("GAME.DAT", 64u << 20);
  dir_.Write("tree/FILES/GAME.ZIP", ZipBytes({big, StoredMember("FILE_ID.DIZ", kDiz)}));
  dir_.Write("tree/FILES/BOMB.ZIP", ZipBytes({DeflatedZeros("FILE_ID.DIZ", 1ull << 30, 100)}));
  ASSERT_TRUE(test::MakeIsoImage(dir_ / "tree", dir_ / "disc.iso"));
  const test::DriveMapping drive('Z', dir_ / "disc.iso");
  // Declared after the drive, so it is destroyed before it. One reader serves all three paths, the
  // last two after an archive was already read.
  ArchiveReader reader;
  EXPECT_EQ(reader.Read("Z:\\FILES\\GAME.ZIP").text, kDiz);
  EXPECT_EQ(reader.Read("z:\\files\\bomb.zip").reading, ArchiveReading::kNotRead);
  // A file that is not there counts as no archive, not as one that could not be read.
  EXPECT_EQ(reader.Read("Z:\\FILES\\MISSING.ZIP").reading, ArchiveReading::kNoArchive);
}

}  // namespace
}  // namespace tarno
