// SPDX-License-Identifier: MIT
// What the command interpreter tells of a command: its exit code or signal, or why it
// could not be started, and the program it would start, asked beforehand.

#include "common/shell/command_outcome.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/shell/command_interpreter.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using Ending = CommandOutcome::Ending;

// Drive C mapped into a scratch directory that holds a few programs; COMSPEC unset
// and PATH the scratch "bin" directory.
class CommandOutcomeTest : public ::testing::Test {
 protected:
  // PLAIN.TXT is left out of the chmod list so that it stays non-executable, while NOFORMAT gets
  // the execute bit and so fails only when it is actually executed. The scripts name /bin/sh by
  // its full path and use commands built into the shell, so they still run once PATH is cut down
  // to the scratch directory.
  void SetUp() override {
    dir_.Write("c/UTIL/EXIT3", "#!/bin/sh\nexit 3\n");
    dir_.Write("c/UTIL/OK", "#!/bin/sh\nexit 0\n");
    dir_.Write("c/UTIL/SELFKILL", "#!/bin/sh\nkill -TERM $$\n");
    dir_.Write("c/UTIL/PLAIN.TXT", "not a program\n");
    dir_.Write("c/UTIL/NOFORMAT", "no interpreter line, no ELF\n");
    dir_.Write("bin/onpath", "#!/bin/sh\nexit 0\n");
    for (const char* program :
         {"c/UTIL/EXIT3", "c/UTIL/OK", "c/UTIL/SELFKILL", "c/UTIL/NOFORMAT", "bin/onpath"})
      chmod((dir_ / program).c_str(), 0755);
    dir_.MakeDirectory("c/UTIL/SUBDIR");
    setenv("TARNO_DRIVE_C", (dir_ / "c").c_str(), 1);
    // A Q: mapping inherited from the tester's environment would defeat the case that expects the
    // drive to be unmapped.
    unsetenv("TARNO_DRIVE_Q");
    // Copied into a string before the next setenv, because the pointer getenv returns may not
    // survive a change to the variable.
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
    setenv("PATH", (dir_ / "bin").c_str(), 1);
    // With COMSPEC set, commands go through the processor it names, which would change the
    // outcomes expected below.
    unsetenv("COMSPEC");
  }
  // The environment belongs to the whole process, so what a test sets would leak into the tests
  // after it. COMSPEC is cleared here because some tests set it in their bodies.
  void TearDown() override {
    unsetenv("TARNO_DRIVE_C");
    unsetenv("COMSPEC");
    setenv("PATH", oldPath_.c_str(), 1);
  }
  test::ScratchDirectory dir_;
  std::string oldPath_;
};

// The meaning of code depends on ending: an exit status for a program that exited, a signal number
// for one that was killed. A built-in command also counts as exited, but its code is a DOS error,
// so 2 reads "DOS error 2 (file not found)" where a program's 3 reads "exit code 3".
TEST_F(CommandOutcomeTest, ExitCodesAndSignalsAreTold) {
  const CommandOutcome three = RunThroughCommandProcessor("/C C:\\UTIL\\EXIT3");
  EXPECT_EQ(three.ending, Ending::kExited);
  EXPECT_EQ(three.code, 3);
  EXPECT_EQ(three.program, dir_ / "c/UTIL/EXIT3");
  EXPECT_EQ(DescribeEnding(three), "exit code 3");
  EXPECT_FALSE(three.Succeeded());

  // The path is given in lower case while the file is c/UTIL/OK, so the lookup has to ignore case
  // on a host whose names may be case-sensitive.
  EXPECT_TRUE(RunThroughCommandProcessor("/C c:\\util\\ok").Succeeded());
  EXPECT_TRUE(RunThroughCommandProcessor("/C ONPATH").Succeeded()) << "found on PATH, any case";

  // In the script $$ is the shell's own process id, so the started process itself dies of SIGTERM.
  const CommandOutcome killed = RunThroughCommandProcessor("/C C:\\UTIL\\SELFKILL");
  EXPECT_EQ(killed.ending, Ending::kSignalled);
  EXPECT_EQ(killed.code, SIGTERM);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The wording after the parenthesis is left open.
  EXPECT_EQ(DescribeEnding(killed).rfind("signal 15 (", 0), 0u) << DescribeEnding(killed);

  // The built-in COPY tells its DOS error.
  const CommandOutcome copy = RunThroughCommandProcessor("/C COPY C:\\NOTHERE.TXT C:\\X.TXT");
  EXPECT_EQ(copy.ending, Ending::kExited);
  EXPECT_EQ(copy.code, 2);
  EXPECT_EQ(DescribeEnding(copy), "DOS error 2 (file not found)");
}

// Each way a command fails to start, with the program's host path where there is one.
TEST_F(CommandOutcomeTest, ACommandThatCannotStartSaysWhy) {
  struct Case {
    const char* tail;
    // Expected host path, empty where the outcome names no program.
    std::string program;
    // Null stands for the PATH message, which contains the scratch directory and so is put
    // together in the loop.
    const char* why;
  };
  // A missing file in an existing directory still yields the host path it would have had, but a
  // missing directory or an unmapped drive yields none. In the last case the program exists, yet
  // the failed redirection keeps it from starting and leaves the path empty.
  const std::vector<Case> cases = {
      {"/C C:\\UTIL\\NOPE-HOURLY", dir_ / "c/UTIL/NOPE-HOURLY", "file not found"},
      {"/C C:\\NODIR\\TOOL", "", "path not found"},
      {"/C Q:\\TOOL", "", "drive Q: is not mapped (set TARNO_DRIVE_Q)"},
      {"/C C:\\UTIL\\SUBDIR", dir_ / "c/UTIL/SUBDIR", "a directory"},
      {"/C C:\\UTIL\\PLAIN.TXT", dir_ / "c/UTIL/PLAIN.TXT", "not executable"},
      {"/C C:\\UTIL\\NOFORMAT", dir_ / "c/UTIL/NOFORMAT", "Exec format error"},
      {"/C NOPE-HOURLY", "", nullptr},
      {"/C C:\\UTIL\\OK > C:\\NODIR\\OUT.TXT", "", "its output C:\\NODIR\\OUT.TXT cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const CommandOutcome outcome = RunThroughCommandProcessor(c.tail);
    EXPECT_EQ(outcome.ending, Ending::kNotStarted);
    EXPECT_EQ(outcome.program, c.program);
    const std::string why = c.why != nullptr ? c.why : "not found on PATH (" + (dir_ / "bin") + ")";
    EXPECT_EQ(outcome.why, why);
    EXPECT_EQ(DescribeEnding(outcome), why);
  }

  // Set after the table has run, since it changes how commands are started. The command is one
  // that succeeds without COMSPEC, so the failure comes from the missing processor, and the
  // message names the variable.
  setenv("COMSPEC", (dir_ / "c/UTIL/GONE.COM").c_str(), 1);
  const CommandOutcome comspec = RunThroughCommandProcessor("/C C:\\UTIL\\OK");
  EXPECT_EQ(comspec.ending, Ending::kNotStarted);
  EXPECT_EQ(comspec.why, "COMSPEC=" + (dir_ / "c/UTIL/GONE.COM") + ": file not found");
}

TEST_F(CommandOutcomeTest, TheProgramIsFoundWithoutStartingIt) {
  dir_.Write("c/STARTED", "");
  // If this script ran it would create c/TOUCHED, so the file's absence after the lookup shows
  // that nothing was started.
  dir_.Write("c/UTIL/TOUCHER", "#!/bin/sh\necho > " + (dir_ / "c/TOUCHED") + "\n");
  chmod((dir_ / "c/UTIL/TOUCHER").c_str(), 0755);
  const CommandProgram found = FindCommandProgram("/C C:\\UTIL\\TOUCHER ARG");
  EXPECT_EQ(found.path, dir_ / "c/UTIL/TOUCHER");
  EXPECT_TRUE(found.why.empty());
  EXPECT_FALSE(dir_.Exists("c/TOUCHED"));
  EXPECT_TRUE(FindCommandProgram("/C copy a b").builtIn);
  const CommandProgram missing = FindCommandProgram("/C C:\\UTIL\\NOPE");
  EXPECT_EQ(missing.path, dir_ / "c/UTIL/NOPE");
  EXPECT_EQ(missing.why, "file not found");

  // The lookup now answers with the processor itself. NOPE is still missing, but why stays empty
  // because the processor can be found.
  setenv("COMSPEC", (dir_ / "c/UTIL/OK").c_str(), 1);
  const CommandProgram through = FindCommandProgram("/C C:\\UTIL\\NOPE");
  EXPECT_TRUE(through.comspec);
  EXPECT_EQ(through.path, dir_ / "c/UTIL/OK");
  EXPECT_TRUE(through.why.empty());
}

}  // namespace
}  // namespace tarno
