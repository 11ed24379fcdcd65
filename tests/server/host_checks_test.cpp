// SPDX-License-Identifier: MIT
#include "server/host_checks.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::ScratchDirectory;

// Runs the host checks against real files and directories in a scratch directory, changing a
// setting, a mode, an owner or an environment variable and reading the text that comes back. An
// empty string means there is nothing to report, otherwise the text must name the cause. The state
// directory tests steer the code through process-wide environment variables, so they cannot share
// a process with code that reads these at the same time.
TEST(HostChecks, HardLinksOffIsSaidFromTheSetting) {
  ScratchDirectory dir;
  struct Case {
    const char* value;
    bool warned;
  };
  for (const Case c : {Case{"0\n", true}, Case{"1\n", false}, Case{"2\n", false}}) {
    SCOPED_TRACE(c.value);
    dir.Write("protected_hardlinks", c.value);
    const std::string warning = HardLinksWarning(dir / "protected_hardlinks");
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
    if (c.warned) {
      EXPECT_NE(warning.find("fs.protected_hardlinks is 0"), std::string::npos);
    }
  }
  EXPECT_EQ(HardLinksWarning(dir / "missing"), "") << "a host without the setting";
}

TEST(HostChecks, AStickyRequestDirectoryIsSaidOnlyWhenItIsAnotherUsers) {
  ScratchDirectory dir;
  dir.MakeDirectory("own");
  chmod((dir / "own").c_str(), 01777);
  EXPECT_EQ(RequestDirectoryWarning(dir / "own"), "") << "this user may delete there";
  dir.MakeDirectory("plain");
  chmod((dir / "plain").c_str(), 0777);
  EXPECT_EQ(RequestDirectoryWarning(dir / "plain"), "");
  // Only root can give a directory to another user; for others the test ends here with the two
  // cases above.
  if (geteuid() != 0) return;
  dir.MakeDirectory("theirs");
  chmod((dir / "theirs").c_str(), 01777);
  // The test runs as root here, which could delete there anyway: the warning has to follow from
  // mode and owner.
  ASSERT_EQ(chown((dir / "theirs").c_str(), 65534, 65534), 0);
  EXPECT_NE(RequestDirectoryWarning(dir / "theirs").find(": mode 1777 with the sticky bit"),
            std::string::npos);
}

TEST(HostChecks, AStateDirectoryOthersMayWriteIsRefused) {
  ScratchDirectory dir;
  struct Case {
    mode_t mode;
    const char* said;  // nullptr: fit
  };
  // Group write is accepted with the sticky bit (03770) and refused without it (0770); write for
  // every user is refused even with it (01777).
  for (const Case c : {Case{0700, nullptr}, Case{03770, nullptr},
                       Case{01777, "every user may write"}, Case{0770, "no sticky bit"}}) {
    SCOPED_TRACE(c.mode);
    const std::string state = dir / ("state-" + std::to_string(c.mode));
    mkdir(state.c_str(), 0700);
    // The umask cuts the mode given to mkdir, but not the one given to chmod.
    chmod(state.c_str(), c.mode);
    setenv("TARNO_STATE_DIR", state.c_str(), 1);
    const std::string problem = StateDirectoryCheck();
    if (c.said == nullptr) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    }
  }
  setenv("TARNO_STATE_DIR", (dir / "missing").c_str(), 1);
  EXPECT_NE(StateDirectoryCheck().find("No such file or directory"), std::string::npos);
  unsetenv("TARNO_STATE_DIR");
}

// Without the variable and without a package's directory this user may write, the
// server keeps its notes in the user's own state directory, made at the start.
TEST(HostChecks, WithoutTheVariableTheUsersOwnStateDirectoryServes) {
  ScratchDirectory home;
  const char* saved_state = getenv("TARNO_STATE_DIR");
  // Copied, as unsetenv and setenv may invalidate the pointer from getenv.
  const std::string state = saved_state != nullptr ? saved_state : "";
  unsetenv("TARNO_STATE_DIR");
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  const std::string dir = StateDirectory(false);
  if (dir == "/var/lib/tarno") {
    // GTEST_SKIP returns from the test, so the environment is put back first.
    unsetenv("XDG_STATE_HOME");
    if (!state.empty()) setenv("TARNO_STATE_DIR", state.c_str(), 1);
    GTEST_SKIP() << "needs a host where this user may not write /var/lib/tarno";
  }
  EXPECT_EQ(dir, home / "state/tarno");
  EXPECT_EQ(StateDirectoryCheck(true), "");
  struct stat st {};
  // Nothing in the test made this directory or its parent "state", so the calls above must have.
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unsetenv("XDG_STATE_HOME");
  if (!state.empty()) setenv("TARNO_STATE_DIR", state.c_str(), 1);
}

}  // namespace
}  // namespace tarno
