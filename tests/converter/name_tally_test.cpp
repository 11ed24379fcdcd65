// SPDX-License-Identifier: MIT
#include "converter/name_tally.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

// Names of every length, and the same names with one byte changed at each position:
// each is a name of its own, whatever loads the key is read in.
TEST(NameTally, EveryByteOfEveryLengthCounts) {
  const std::string base = "ABCDEFGHIJKL";
  std::vector<std::string> names;
  for (std::size_t length = 1; length <= base.size(); ++length) {
    names.push_back(base.substr(0, length));
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = names.back().substr(0, length);
      changed[at] = 'z';
      names.push_back(changed);
    }
  }
  NameTally tally;
  for (const std::string& name : names) EXPECT_EQ(tally.Note(name, 1000), Seen::kFirst) << name;
  for (const std::string& name : names) EXPECT_EQ(tally.Note(name, 1000), Seen::kAgain) << name;
  // Only 12 bytes are kept: a longer name is its first 12.
  EXPECT_EQ(tally.Note("ABCDEFGHIJKLM", 1000), Seen::kRepeatedBefore);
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

// Once full, the quick answer for new names never hides a kept one: every kept name,
// numbered like a real listing's, is still told apart on its second and third
// occurrence, every other one is not kept however often it comes, and a cleared tally
// (the next listing) starts empty.
TEST(NameTally, AFullTallyStillCountsEveryKeptName) {
  constexpr std::size_t kMost = 20000;
  auto name = [](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%08d.ZIP", i);
    return std::string(text);
  };
  NameTally tally;
  for (int listing = 0; listing < 2; ++listing) {
    for (int i = 0; i < 60000; ++i) {
      ASSERT_EQ(tally.Note(name(i), kMost), i < 20000 ? Seen::kFirst : Seen::kNotKept) << i;
    }
    for (int i = 0; i < 60000; ++i) {
      ASSERT_EQ(tally.Note(name(i), kMost), i < 20000 ? Seen::kAgain : Seen::kNotKept) << i;
      ASSERT_EQ(tally.Note(name(i), kMost), i < 20000 ? Seen::kRepeatedBefore : Seen::kNotKept);
    }
    tally.Clear();
  }
  // A limit raised later keeps the names that come after it.
  for (int i = 0; i < 150; ++i) tally.Note(name(i), 100);
  EXPECT_EQ(tally.Note(name(120), 200), Seen::kFirst);
  EXPECT_EQ(tally.Note(name(120), 100), Seen::kAgain);
  EXPECT_EQ(tally.Note(name(130), 100), Seen::kNotKept);
}

}  // namespace
}  // namespace tarno
