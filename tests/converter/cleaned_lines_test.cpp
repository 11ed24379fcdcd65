// SPDX-License-Identifier: MIT
#include "converter/cleaned_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/text/listing_line.h"

namespace tarno {
namespace {

// A file of `bytes` read in pieces of at most `most` bytes, failing with `error` once
// `fail_at` bytes have been given.
class BytesReader : public FileReader {
 public:
  BytesReader(std::string bytes, std::size_t most, std::size_t fail_at = std::string::npos,
              int error = 0)
      : bytes_(std::move(bytes)), most_(most), failAt_(fail_at), error_(error) {}
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    if (at_ >= failAt_) return error_;
    got = std::min({size, most_, bytes_.size() - at_, failAt_ - at_});
    std::memcpy(buffer, bytes_.data() + at_, got);
    at_ += got;
    return dos_error::kNone;
  }
  int Rewind() override {
    at_ = 0;
    return dos_error::kNone;
  }
  int Seek(std::uint64_t offset) override {
    at_ = std::min<std::size_t>(offset, bytes_.size());
    return dos_error::kNone;
  }
  int Info(EntryInfo&) const override { return dos_error::kNone; }
  int CopyTo(int, const CopyCancel&) override { return dos_error::kAccessDenied; }
  bool IsHostFile(dev_t, ino_t) const override { return false; }

 private:
  std::string bytes_;
  std::size_t most_;
  std::size_t failAt_;
  int error_;
  std::size_t at_ = 0;
};

// Lines of every kind over many blocks: entries, blank lines, runs of spaces and
// control codes, lines past 255 characters, every line end.
std::string ManyLines(int count) {
  std::string bytes;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int i = 0; i < count; ++i) {
    if (i % 97 == 0) {
      bytes += std::string(300 + i % 50, 'x');
    } else if (i % 13 == 0) {
      bytes += "   ";
    } else {
      bytes += "FILE" + std::to_string(i) + ".ZIP   " + std::to_string(i * 3) +
               "  01-02-95  A\tdescription |" + std::string(i % 7, ' ') + "of " + std::to_string(i);
    }
    bytes += ends[i % 3];
  }
  return bytes;
}

// What a pass read each line of the file and cleaned it in place would have taken.
std::vector<std::string> ReadOneByOne(const std::string& bytes) {
  TextFile file;
  file.OpenReader(std::make_unique<BytesReader>(bytes, 4000), "SOURCE.LST");
  std::vector<std::string> lines;
  CleanedLine cleaned;
  while (!file.AtEnd()) {
    bool got = false;
    lines.emplace_back(CleanReadLine(file.NextLine(got), cleaned));
  }
  return lines;
}

std::vector<std::string> TakeAll(TextFile& file) {
  std::vector<std::string> lines;
  CleanedLines cleaned(file);
  while (cleaned.More()) lines.emplace_back(cleaned.Take());
  return lines;
}

// Read ahead block after block, the lines come out as reading them one at a time gives
// them, in order, none lost at a block's edge, whether the file ends in one block or
// many and with a Ctrl-Z in the middle; the file is then where that reading leaves it.
TEST(CleanedLines, GiveEveryLineAsReadingItAloneWould) {
  for (const int count : {0, 1, 4095, 4096, 4097, 30001}) {
    std::string bytes = ManyLines(count);
    if (count == 30001) bytes.insert(bytes.size() / 2, "\x1A tail after the end\r\n");
    const std::vector<std::string> expected = ReadOneByOne(bytes);
    TextFile file;
    file.OpenReader(std::make_unique<BytesReader>(bytes, 4000), "SOURCE.LST");
    const std::vector<std::string> lines = TakeAll(file);
    EXPECT_EQ(lines.size(), expected.size()) << count;
    EXPECT_TRUE(lines == expected) << count;
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.LinesRead(), expected.size());
    if (count == 30001) {
      EXPECT_NE(file.CtrlZLineWithTextAfter(), 0u);
    }
  }
}

// A read that fails deep in the file is thrown only once every line before it has been
// taken, and once.
TEST(CleanedLines, AReadErrorComesAfterTheLinesBeforeIt) {
  const std::string bytes = ManyLines(20000);
  const std::size_t fail_at = bytes.size() * 3 / 4;
  // The lines that end before the failing read, each whole.
  const std::size_t last_end = bytes.find_last_of("\r\n", fail_at - 1);
  const std::vector<std::string> before = ReadOneByOne(bytes.substr(0, last_end + 1));
  TextFile file;
  file.OpenReader(std::make_unique<BytesReader>(bytes, 4000, fail_at, dos_error::kDiskRead),
                  "SOURCE.LST");
  CleanedLines cleaned(file);
  std::vector<std::string> lines;
  try {
    while (cleaned.More()) lines.emplace_back(cleaned.Take());
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), dos_error::kDiskRead);
  }
  EXPECT_TRUE(lines == before) << lines.size() << " lines, " << before.size() << " before";
  EXPECT_FALSE(cleaned.More());
}

}  // namespace
}  // namespace tarno
