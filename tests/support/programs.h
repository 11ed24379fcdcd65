// SPDX-License-Identifier: MIT
#pragma once
// Where the two programs are built, and the check that every test which runs one
// makes first. A missing program fails the test: a suite that skipped such tests could
// pass without testing the programs at all. (Each test program's target depends on the
// programs it runs, so building the tests builds them.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace tarno::test {

inline const std::string kConverterProgram = std::string(TARNO_BIN_DIR) + "/tarnodir";
inline const std::string kServerProgram = std::string(TARNO_BIN_DIR) + "/tarnoreq";

// ASSERT_TRUE(ProgramBuilt(kServerProgram)) at the start of a test or its SetUp.
inline ::testing::AssertionResult ProgramBuilt(const std::string& path) {
  if (access(path.c_str(), X_OK) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << path << " is missing or not executable: build the tests again (their targets "
         << "build the programs they run)";
}

}  // namespace tarno::test
