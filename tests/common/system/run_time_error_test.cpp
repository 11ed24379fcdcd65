// SPDX-License-Identifier: MIT
#include "common/system/run_time_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/scratch_directory.h"

namespace tarno {
namespace {

// Checks the one-line report of a run-time error: program name, number, its meaning in
// parentheses, then what was being done. The first test compares the text alone, including the
// code page 437 byte 82 hex turned into the two UTF-8 bytes C3 A9. The second sends the report to
// a redirected standard error and checks the text, its closing newline and the returned number.
TEST(RunTimeErrorTest, ReportLine) {
  RunTimeError write_error(101, "writing C:\\LOGS\\ACTIVITY.LOG");
  EXPECT_EQ(RunTimeErrorText("tarnoreq", write_error),
            "tarnoreq: run-time error 101 (disk write error) writing C:\\LOGS\\ACTIVITY.LOG");
  EXPECT_EQ(RunTimeErrorText("tarnodir", RunTimeError(5, "deleting R:\\LAN00001.REQ")),
            "tarnodir: run-time error 5 (file access denied) deleting R:\\LAN00001.REQ");
  // Names are code page 437: the report shows them as UTF-8.
  EXPECT_EQ(RunTimeErrorText("tarnodir", RunTimeError(100, "reading CAF\x82.TXT")),
            "tarnodir: run-time error 100 (disk read error) reading CAF\xC3\xA9.TXT");
}

TEST(RunTimeErrorTest, ReportGoesToStandardErrorAndGivesTheNumber) {
  test::ScratchDirectory dir;
  std::string path = dir / "stderr.txt";
  std::FILE* capture = std::fopen(path.c_str(), "w");
  // Checked before standard error is touched, so a failed open leaves it in place.
  ASSERT_NE(capture, nullptr);
  int saved = dup(STDERR_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  int code = ReportRunTimeError("tarnoreq", RunTimeError(152, "reading D:\\FILES.BBS"));
  // Points standard error back at its old target before the results are checked.
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(capture);
  EXPECT_EQ(code, 152);
  EXPECT_EQ(dir.Read("stderr.txt"),
            "tarnoreq: run-time error 152 (drive not ready) reading D:\\FILES.BBS\n");
}

}  // namespace
}  // namespace tarno
