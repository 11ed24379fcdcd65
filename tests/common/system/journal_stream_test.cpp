// SPDX-License-Identifier: MIT
#include "common/system/journal_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/system/run_time_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

// Checks when an output line gets a priority prefix such as "<3>" for the systemd journal. A
// descriptor is identified by its device and inode numbers joined with a colon, and it counts as
// the journal when JOURNAL_STREAM holds that same text. The tests let scratch files play the
// journal: they take a file's identity, put it in the variable, write through the descriptor and
// read the file back. The last test follows the same path through standard error with a run-time
// error report.
std::string IdentityOf(int fd) {
  struct stat st {};
  fstat(fd, &st);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// JOURNAL_STREAM as systemd sets it, for the life of the object.
class JournalStreamVariable {
 public:
  explicit JournalStreamVariable(const std::string& value) {
    setenv("JOURNAL_STREAM", value.c_str(), 1);
  }
  // The variable is removed rather than put back to an earlier value, so two of these objects
  // should not overlap.
  ~JournalStreamVariable() { unsetenv("JOURNAL_STREAM"); }
};

// Plain lines get no prefix even on the journal. Off the journal the text passes unchanged,
// including one that already begins with "<3>".
TEST(JournalStreamTest, PrefixOnlyOnTheJournal) {
  EXPECT_EQ(StreamLine("REQ Error -> LAN1.REQ", LinePriority::kError, true),
            "<3>REQ Error -> LAN1.REQ\n");
  EXPECT_EQ(StreamLine("warning", LinePriority::kWarning, true), "<4>warning\n");
  EXPECT_EQ(StreamLine("  * Press ESC *", LinePriority::kPlain, true), "  * Press ESC *\n");
  for (const LinePriority priority :
       {LinePriority::kPlain, LinePriority::kError, LinePriority::kWarning})
    EXPECT_EQ(StreamLine("<3> as typed", priority, false), "<3> as typed\n");
}

TEST(JournalStreamTest, TheJournalIsTheDescriptorItsVariableNames) {
  test::ScratchDirectory dir;
  // Both files must exist beforehand, since the open calls below do not ask for creation.
  dir.Write("journal", "");
  dir.Write("other", "");
  const int journal = open((dir / "journal").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int other = open((dir / "other").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(journal, 0);
  ASSERT_GE(other, 0);
  const std::string identity = IdentityOf(journal);
  EXPECT_TRUE(NamesDescriptor(identity, journal));
  EXPECT_FALSE(NamesDescriptor(identity, other));
  const std::string device = identity.substr(0, identity.find(':'));
  const std::string inode = identity.substr(identity.find(':') + 1);
  // Same inode on a different device, for example 2050:77 against 2049:77, to show that the inode
  // alone is not enough.
  const std::string other_identity =
      std::to_string(std::stoull(device) + 1).append(":").append(inode);
  for (const std::string& garbled :
       {std::string(), device, device + ":", ":" + inode, other_identity, identity + ":1",
        identity + " ", " " + identity, "+" + identity, identity + "x"}) {
    // The text must match exactly. A lenient number parser would accept a leading space or plus
    // sign, or stop quietly at trailing characters.
    EXPECT_FALSE(NamesDescriptor(garbled, journal)) << '"' << garbled << '"';
  }

  // With the variable not yet set here, even an error is written without a prefix.
  WriteStreamLine(journal, "no variable", LinePriority::kError);
  {
    JournalStreamVariable variable(identity);
    WriteStreamLine(journal, "ERR - DOS Error 3 -> E:\\X.ZIP", LinePriority::kError);
    WriteStreamLine(journal, "warning", LinePriority::kWarning);
    WriteStreamLine(journal, "status", LinePriority::kPlain);
    // The variable is set but names the other file, so this error stays bare.
    WriteStreamLine(other, "elsewhere", LinePriority::kError);
  }
  close(journal);
  close(other);
  EXPECT_EQ(dir.Read("journal"),
            "no variable\n<3>ERR - DOS Error 3 -> E:\\X.ZIP\n<4>warning\nstatus\n");
  EXPECT_EQ(dir.Read("other"), "elsewhere\n");
}

TEST(JournalStreamTest, RunTimeErrorIsAnErrorLineOnTheJournal) {
  test::ScratchDirectory dir;
  dir.Write("stderr", "");
  const int capture = open((dir / "stderr").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(capture, 0);
  // Keeps a second descriptor for the real standard error, so it can be put back after the
  // capture.
  const int saved = dup(STDERR_FILENO);
  dup2(capture, STDERR_FILENO);
  {
    // After dup2, standard error and capture refer to the same open file, so the identity taken
    // from capture also matches standard error.
    JournalStreamVariable variable(IdentityOf(capture));
    ReportRunTimeError("tarnoreq", RunTimeError(101, "writing C:\\LOG"));
  }
  // Restored before the check, so later error output does not land in the scratch file.
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(capture);
  EXPECT_EQ(dir.Read("stderr"),
            "<3>tarnoreq: run-time error 101 (disk write error) writing C:\\LOG\n");
}

}  // namespace
}  // namespace tarno
