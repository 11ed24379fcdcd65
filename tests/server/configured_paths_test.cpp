// SPDX-License-Identifier: MIT
#include "server/configured_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/text/code_page_437.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::ScratchDirectory;

// Takes its argument by value, so the caller's path keeps its case for the expected text.
std::string Upper(std::string text) {
  UpperCaseInPlace(text);
  return text;
}

TEST(PathForMessage, NamesTheFileAsItIsOnDisc) {
  ScratchDirectory dir;
  // Only the directories exist, never A.LOG: a file still to be created gets its host name from
  // the directory that holds it.
  dir.MakeDirectory("bbs/logs");
  setenv("TARNO_DRIVE_C", (dir / "bbs").c_str(), 1);
  // A Q: mapping inherited from the environment would break the unmapped case below.
  unsetenv("TARNO_DRIVE_Q");
  struct Case {
    std::string given;
    std::string named;
  };
  const Case cases[] = {
      // A host path from the configuration, upper-cased as every line is.
      {Upper(dir / "bbs/logs/A.LOG"), dir / "bbs/logs/A.LOG"},
      {"C:\\LOGS\\A.LOG", "C:\\LOGS\\A.LOG (" + dir / "bbs/logs/A.LOG" + ")"},
      {"C:\\LOGS\\", "C:\\LOGS\\ (" + dir / "bbs/logs" + ")"},
      {"Q:\\REQ\\", "Q:\\REQ\\ (drive Q: is not mapped: set TARNO_DRIVE_Q)"},
      {"C:\\GONE\\A.LOG", "C:\\GONE\\A.LOG"},  // nothing on disc to name
  };
  for (const Case& c : cases) EXPECT_EQ(PathForMessage(c.given), c.named) << c.given;
  EXPECT_EQ(RunTimeErrorWithHostPath("creating " + Upper(dir / "bbs/logs/A.LOG")),
            "creating " + dir / "bbs/logs/A.LOG");
  // A message without a path comes back unchanged.
  EXPECT_EQ(RunTimeErrorWithHostPath("reading"), "reading");
  // The environment belongs to the whole process, so the mapping must not reach later tests.
  unsetenv("TARNO_DRIVE_C");
}

}  // namespace
}  // namespace tarno
