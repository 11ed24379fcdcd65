// SPDX-License-Identifier: MIT
#include "common/system/release.h"

#include <gtest/gtest.h>

#include <string>

namespace tarno {
namespace {

// Both title rows and both --version answers show this text: the digits of the
// project version picked out of the table.
TEST(Release, TextIsMajorDotMinorPatchAndTheVersionLineNamesTheProgram) {
  const std::string text = std::to_string(kReleaseMajor) + "." + std::to_string(kReleaseMinor) +
                           std::to_string(kReleasePatch);
  EXPECT_EQ(ReleaseText(), text);
  EXPECT_EQ(VersionLine("tarnoreq"), "tarnoreq " + text);
}

}  // namespace
}  // namespace tarno
