#include "converter/listing_header.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarno {
namespace {

// Each test works in a temporary directory of its own, which is the current
// directory where the template is looked for.
class ListingHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarno-listing-header-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    state().areaDescription = std::string(21, ' ');
    state().descriptionLine1 = std::string(56, ' ');
    state().descriptionLine2 = std::string(56, ' ');
    ASSERT_EQ(state().outputListing.Create("OUT.LST"), 0);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  ConverterState& state() { return converter_.state; }

  void WriteTemplate(const std::string& bytes) {
    std::ofstream out(dir_ + "/TARNOHDR.DAT", std::ios::binary);
    out << bytes;
  }
  std::string Output() {
    state().outputListing.Close();
    std::ifstream in(dir_ + "/OUT.LST", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string dir_;
  std::filesystem::path previous_;
  ConsoleBackend backend_;
  ScriptedKeyboard keys_;
  FakeClock clock_;
  Console console_{backend_, keys_, clock_};
  Converter converter_{console_};
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string Box(const std::string& area, const std::string& line1, const std::string& line2) {
  const std::string s = "\xC4", d = "\xCD";
  auto times = [](const std::string& c, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += c;
    return out;
  };
  return Lines({
      ";" + std::string(49, ' ') + "\xDA" + times(s, 23) + "\xBF",
      ";\xC9" + times(d, 48) + "\xB5 " + area + " \xB3",
      ";\xBA" + std::string(48, ' ') + "\xC0" + times(s, 11) + "\xD2" + times(s, 11) + "\xD9",
      ";\xBA  " + line1 + "  \xBA",
      ";\xBA  " + line2 + "  \xBA",
      ";\xBA" + std::string(60, ' ') + "\xBA",
      ";\xC8" + times(d, 60) + "\xBC",
      ";",
  });
}

TEST_F(ListingHeader, BoxWithBlankFields) {
  WriteListingHeader(converter_);
  const std::string out = Output();
  EXPECT_EQ(out, Box(std::string(21, ' '), std::string(56, ' '), std::string(56, ' ')));
  std::vector<std::size_t> lengths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) lengths.push_back(line.size() - 1);
  EXPECT_EQ(lengths, (std::vector<std::size_t>{75, 75, 75, 63, 63, 63, 63, 1}));
}

TEST_F(ListingHeader, BoxWithFilledFields) {
  const std::string area = "ABCDEFGHIJKLMNOPQRSTU";  // 21: columns 53 to 73
  const std::string one = "  Centred first line" + std::string(36, ' ');
  const std::string two(56, 'z');
  state().areaDescription = area;
  state().descriptionLine1 = one;
  state().descriptionLine2 = two;
  WriteHeaderBox(state());
  const std::string out = Output();
  EXPECT_EQ(out, Box(area, one, two));
  const std::size_t line2 = out.find("\r\n") + 2;
  EXPECT_EQ(out.substr(line2 + 50, 25), "\xB5 " + area + " \xB3");
}

TEST_F(ListingHeader, TemplateCopies) {
  const std::string long_line(300, 'L');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"eight lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"ten lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"three lines", "a\r\nb\r\nc\r\n", {"a", "b", "c", "c", "c", "c", "c", "c"}},
      {"no line at all", "", {"", "", "", "", "", "", "", ""}},
      {"Ctrl-Z first", "\x1A" "after\r\n", {"", "", "", "", "", "", "", ""}},
      {"copied as read", "  | x\t\xC4\xB3 lower\r\nlast without end",
       {"  | x\t\xC4\xB3 lower", "last without end", "last without end", "last without end",
        "last without end", "last without end", "last without end", "last without end"}},
      {"cut at 255", long_line + "\r\nnext\r\n",
       {long_line.substr(0, 255), "next", "next", "next", "next", "next", "next", "next"}},
  };
  for (const Case& c : cases) {
    WriteTemplate(c.bytes);
    state().headerTemplatePresent = true;
    state().sourceLine = "left over from an earlier run";
    state().outputListing.Close();
    ASSERT_EQ(state().outputListing.Create("OUT.LST"), 0);
    WriteListingHeader(converter_);
    EXPECT_EQ(Output(), Lines(c.lines)) << c.what;
    EXPECT_FALSE(state().headerTemplate.IsOpen()) << c.what;
  }
}

TEST_F(ListingHeader, TemplateThatWasOpenAtStartIsReadFromItsFirstLine) {
  WriteTemplate("one\r\ntwo\r\n");
  ASSERT_EQ(state().headerTemplate.OpenRead("TARNOHDR.DAT"), 0);
  std::string skipped;
  state().headerTemplate.ReadLine(skipped);
  state().headerTemplatePresent = true;
  WriteListingHeader(converter_);
  EXPECT_EQ(Output(), Lines({"one", "two", "two", "two", "two", "two", "two", "two"}));
}

TEST_F(ListingHeader, TemplateOnTheScreenToo) {
  WriteTemplate("first\r\nsecond\r\n");
  console_.GotoXY(1, 2);
  CopyHeaderTemplate(converter_, true);
  EXPECT_EQ(console_.Screen().RowUtf8(2), "first");
  for (int row = 3; row <= 9; ++row) EXPECT_EQ(console_.Screen().RowUtf8(row), "second") << row;
  EXPECT_EQ(console_.Screen().CursorRow(), 10);
  EXPECT_EQ(Output(), Lines({"first", "second", "second", "second", "second", "second", "second",
                             "second"}));
}

TEST_F(ListingHeader, TemplateAbsentUsesTheBoxEvenWhenTheFileExists) {
  WriteTemplate("created later\r\n");
  state().headerTemplatePresent = false;
  WriteListingHeader(converter_);
  EXPECT_EQ(Output(), Box(std::string(21, ' '), std::string(56, ' '), std::string(56, ' ')));
}

TEST_F(ListingHeader, TemplateGoneSinceStartIsFatal) {
  state().headerTemplatePresent = true;
  try {
    WriteListingHeader(converter_);
    FAIL() << "no halt";
  } catch (const ConverterHalt& halt) {
    EXPECT_EQ(halt.exitCode, 2);
  }
  EXPECT_EQ(console_.Screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
  EXPECT_FALSE(state().outputListing.IsOpen());
}

}  // namespace
}  // namespace tarno
