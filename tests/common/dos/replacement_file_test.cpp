// SPDX-License-Identifier: MIT
// Outputs that replace their file only when whole: the temporary beside the final name,
// the rename over the old file, and the names that are never replaced.

#include "common/dos/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

TEST(ReplacementFile, TemporaryTakesTheNameOnlyWhenCommitted) {
  test::ScratchDirectory dir;
  dir.Write("out.lst", "old");
  const std::string dos = dir / "OUT.LST";  // found case-insensitively, as a create does
  Replacement replacement;
  ASSERT_EQ(BeginReplacement(dos, replacement), 0);
  EXPECT_EQ(replacement.finalPath, dir / "out.lst");
  EXPECT_FALSE(replacement.direct);
  ASSERT_TRUE(replacement.Pending());
  const std::string temporary = replacement.temporaryPath;
  EXPECT_EQ(temporary.rfind(dir.Path() + "/.out.lst.", 0), 0u) << temporary;
  dir.Write(temporary.substr(dir.Path().size() + 1), "new");
  EXPECT_EQ(dir.Read("out.lst"), "old");

  // A second one beside it never reuses the first one's name.
  Replacement second;
  ASSERT_EQ(BeginReplacement(dos, second), 0);
  EXPECT_NE(second.temporaryPath, temporary);
  DiscardReplacement(second);
  EXPECT_FALSE(second.Pending());

  ASSERT_EQ(CommitReplacement(replacement), 0);
  EXPECT_FALSE(replacement.Pending());
  EXPECT_EQ(dir.Read("out.lst"), "new");
  EXPECT_FALSE(dir.Exists(temporary.substr(dir.Path().size() + 1)));
  // The old name taken over: no second file beside it, no temporary left.
  int names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    ++names;
  EXPECT_EQ(names, 1);
}

// A run killed while writing leaves its temporary; the next run of that output removes
// it, but never the temporary of a run that is still going, nor another output's.
// The id of a process that has ended: what a killed run's temporary names.
pid_t EndedProcess() {
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  if (gone > 0) waitpid(gone, nullptr, 0);
  return gone;
}

TEST(ReplacementFile, TemporariesOfKilledRunsAreRemoved) {
  test::ScratchDirectory dir;
  const pid_t gone = EndedProcess();
  ASSERT_GT(gone, 0);
  const std::string dead = ".OUT.LST.tarno-" + std::to_string(gone) + "-0";
  const std::string alive = ".OUT.LST.tarno-" + std::to_string(getpid()) + "-7";
  const std::string other = ".OTHER.LST.tarno-" + std::to_string(gone) + "-0";
  for (const std::string& name : {dead, alive, other}) dir.Write(name, "cut");
  Replacement replacement;
  ASSERT_EQ(BeginReplacement(dir / "OUT.LST", replacement), 0);
  EXPECT_FALSE(dir.Exists(dead));
  EXPECT_TRUE(dir.Exists(alive));
  EXPECT_TRUE(dir.Exists(other));
  DiscardReplacement(replacement);
}

// A run of many outputs reads each directory for leftovers once, at its first output:
// every output's leftovers found then go, one that appears later is the next run's.
TEST(ReplacementFile, ASetReadsEachDirectoryForLeftoversOnce) {
  test::ScratchDirectory dir;
  const pid_t gone = EndedProcess();
  ASSERT_GT(gone, 0);
  auto left = [&](const std::string& output, int n) {
    return "." + output + ".tarno-" + std::to_string(gone) + "-" + std::to_string(n);
  };
  dir.Write(left("A.LST", 0), "cut");
  dir.Write(left("B.LST", 0), "cut");
  ReplacementSet set;
  Replacement a;
  ASSERT_EQ(set.Begin(dir / "A.LST", a), 0);
  EXPECT_FALSE(dir.Exists(left("A.LST", 0)));
  EXPECT_TRUE(dir.Exists(left("B.LST", 0))) << "only when B.LST is written";
  dir.Write(left("B.LST", 1), "cut");
  Replacement b;
  ASSERT_EQ(set.Begin(dir / "B.LST", b), 0);
  EXPECT_FALSE(dir.Exists(left("B.LST", 0)));
  EXPECT_TRUE(dir.Exists(left("B.LST", 1))) << "the directory was read once";
  set.Hold(a, "A.LST");
  set.Hold(b, "B.LST");

  // An output whose file is one held already is refused, the held one named.
  Replacement again;
  std::string clash;
  EXPECT_EQ(set.Begin(dir / "a.lst", again, &clash), dos_error::kAccessDenied);
  EXPECT_EQ(clash, "A.LST");
  EXPECT_FALSE(again.Pending());

  const ReplacementSet::Outcome outcome = set.CommitHeld();
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.replaced, 2u);
  EXPECT_TRUE(dir.Exists("A.LST"));
  EXPECT_TRUE(dir.Exists("B.LST"));
  EXPECT_EQ(set.HeldCount(), 0u);
}

TEST(ReplacementFile, DiscardKeepsTheOldFile) {
  test::ScratchDirectory dir;
  dir.Write("OUT.LST", "old");
  Replacement replacement;
  ASSERT_EQ(BeginReplacement(dir / "OUT.LST", replacement), 0);
  const std::string temporary = replacement.temporaryPath;
  DiscardReplacement(replacement);
  EXPECT_EQ(dir.Read("OUT.LST"), "old");
  EXPECT_NE(access(temporary.c_str(), F_OK), 0);
  EXPECT_EQ(CommitReplacement(replacement), 0) << "nothing pending: nothing to do";
  EXPECT_EQ(dir.Read("OUT.LST"), "old");
}

TEST(ReplacementFile, NamesThatAreNoFile) {
  test::ScratchDirectory dir;
  dir.MakeDirectory("sub");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  Replacement replacement;
  EXPECT_EQ(BeginReplacement(dir / "sub", replacement), dos_error::kAccessDenied);
  EXPECT_EQ(BeginReplacement(dir / "pipe", replacement), dos_error::kAccessDenied);
  EXPECT_EQ(BeginReplacement(dir / "missing/OUT.LST", replacement), dos_error::kPathNotFound);
  EXPECT_FALSE(replacement.Pending());
  // A device is written as it is, never replaced.
  ASSERT_EQ(BeginReplacement("/dev/null", replacement), 0);
  EXPECT_TRUE(replacement.direct);
  EXPECT_FALSE(replacement.Pending());
}

// A directory that takes no new file: an existing file in it is written in place.
TEST(ReplacementFile, ReadOnlyDirectoryWritesInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "needs an ordinary user (root writes into any directory)";
  test::ScratchDirectory dir;
  dir.MakeDirectory("ro");
  dir.Write("ro/OUT.LST", "old");
  ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
  Replacement replacement;
  EXPECT_EQ(BeginReplacement(dir / "ro/OUT.LST", replacement), 0);
  EXPECT_TRUE(replacement.direct);
  EXPECT_EQ(BeginReplacement(dir / "ro/NEW.LST", replacement), dos_error::kAccessDenied);
  chmod((dir / "ro").c_str(), 0755);
}

}  // namespace
}  // namespace tarno
