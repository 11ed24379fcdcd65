// SPDX-License-Identifier: MIT
#include "converter/name_tally.h"

#include <gtest/gtest.h>

#include <string>

namespace tarno {
namespace {

using Seen = NameTally::Seen;

TEST(NameTally, TellsFirstSecondAndLaterOccurrencesApart) {
  NameTally tally;
  EXPECT_EQ(tally.Note("GAME.ZIP", 10), Seen::kFirst);
  EXPECT_EQ(tally.Note("GAME.ZI", 10), Seen::kFirst);  // a prefix is another name
  EXPECT_EQ(tally.Note("GAME.ZIP", 10), Seen::kAgain);
  EXPECT_EQ(tally.Note("GAME.ZIP", 10), Seen::kRepeatedBefore);
  EXPECT_EQ(tally.Note("ABCDEFGH.ZIP", 10), Seen::kFirst);  // all 12 bytes count
  EXPECT_EQ(tally.Note("ABCDEFGH.ZIQ", 10), Seen::kFirst);
  EXPECT_EQ(tally.Note(std::string("A\0B", 3), 10), Seen::kFirst);
  EXPECT_EQ(tally.Note("A", 10), Seen::kFirst);
  EXPECT_EQ(tally.Note("", 10), Seen::kFirst);
  EXPECT_EQ(tally.Note("", 10), Seen::kAgain);
  tally.Clear();
  EXPECT_EQ(tally.Note("GAME.ZIP", 10), Seen::kFirst);
}

// Past the most names kept, new names are not kept, and the kept ones still count,
// across the table's growth.
TEST(NameTally, KeepsAtMostTheGivenNumberOfNames) {
  NameTally tally;
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(tally.Note("F" + std::to_string(i), 3000), i < 3000 ? Seen::kFirst : Seen::kNotKept);
  EXPECT_EQ(tally.Size(), 3000u);
  EXPECT_EQ(tally.Note("F2999", 3000), Seen::kAgain);
  EXPECT_EQ(tally.Note("F3000", 3000), Seen::kNotKept);
  EXPECT_EQ(tally.Note("F0", 3000), Seen::kAgain);
}

}  // namespace
}  // namespace tarno
