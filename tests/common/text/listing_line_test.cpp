// SPDX-License-Identifier: MIT
#include "common/text/listing_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarno {
namespace {

// The three rules one after another, as they are stated: delete, merge, cut the end.
std::string CleanedByTheRules(std::string_view line) {
  std::string kept;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c <= 126 && c != '|') kept.push_back(ch);
  }
  std::string merged;
  for (char c : kept) {
    if (!(c == ' ' && !merged.empty() && merged.back() == ' ')) merged.push_back(c);
  }
  if (!merged.empty() && merged.back() == ' ') merged.pop_back();
  return merged;
}

// Lines of every length up to 130 from an alphabet weighted to spaces, with the
// deleted characters among them, so that runs of spaces, deletions between spaces and
// the line's end fall on every position.
TEST(CleanListingLine, EveryLengthAndPositionAgreesWithTheRules) {
  constexpr char kAlphabet[] = {' ',  ' ',    ' ',    'a',    'Z',    '.',    '~',  '|',
                                '\t', '\x1A', '\x7F', '\x80', '\xC4', '\xFF', '\0', ','};
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    return seed >> 16;
  };
  CleanedLine buffer;
  std::string reused;
  for (std::size_t length = 0; length <= 130; ++length) {
    for (int round = 0; round < 40; ++round) {
      std::string line;
      // Half the lines printable only, half with everything.
      const std::uint32_t kinds = round % 2 == 0 ? 7 : sizeof kAlphabet;
      for (std::size_t i = 0; i < length; ++i) line.push_back(kAlphabet[next() % kinds]);
      const std::string want = CleanedByTheRules(line);
      EXPECT_EQ(CleanListingLine(line), want) << "line: '" << line << "'";
      EXPECT_EQ(CleanListingLine(line, buffer), want) << "line: '" << line << "'";
      CleanListingLine(line, reused);
      EXPECT_EQ(reused, want) << "line: '" << line << "'";
    }
  }
}

TEST(CleanListingLine, BufferFormCleansTheFirst255Characters) {
  std::string line(300, 'a');
  line[254] = ' ';
  line[255] = ' ';  // past the cut: the space at 254 ends the line and is dropped
  CleanedLine buffer;
  EXPECT_EQ(CleanListingLine(line, buffer), std::string(254, 'a'));
  EXPECT_EQ(CleanListingLine(line).size(), 299U);  // the string forms take every character
  EXPECT_EQ(CleanListingLine(std::string_view{}, buffer), "");
}

}  // namespace
}  // namespace tarno
