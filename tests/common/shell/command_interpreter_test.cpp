// SPDX-License-Identifier: MIT
// The command interpreter that stands in for COMMAND.COM: the built-in COPY and DIR,
// redirection, COMSPEC, host programs on PATH, and that no text of a tail ever
// reaches a shell.

#include "common/shell/command_interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/console/signals.h"
#include "common/dos/file_locks.h"
#include "common/shell/command_line.h"
#include "common/shell/program_spawn.h"
#include "common/shell/terminal_handover.h"
#include "common/testing/recording_command_runner.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;

// Runs command tails through the interpreter in a throwaway directory tree and judges them mainly
// by what they leave behind: files, time stamps, listings and log text. Where a host program has
// to start, a test writes a small script that records its arguments, directory, open descriptors
// or signals in a file, and reads that record afterwards. Drives C and E point into the tree
// through environment variables that the fixture sets and clears again, so these tests depend on
// process-wide state: the environment and the current directory. The parsing tests at the start
// need none of this.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A missing file reads as empty, so a script that never ran shows up as a record that does not
// match.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A small shell script that writes each argument it gets as "[arg]" on a line.
void WriteRecorder(const fs::path& script, const fs::path& record) {
  // The quoted "$@" keeps each argument whole, so the record shows where one ended and the next
  // began, even if it holds blanks. The record is written anew on each run.
  WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                        record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
}

// The tm fields count years from 1900 and months from 0, so 1996 and 6 go in as 96 and 5.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time holds on that date.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// A failed ASSERT leaves only this helper, not the test that called it.
void SetModified(const fs::path& path, std::time_t when) {
  timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::time_t Modified(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1;
  return info.st_mtime;
}

// Counts the calls made around a child, so a test can tell whether a program was started and
// whether each start was matched by a return.
class CountingHandover : public TerminalHandover {
 public:
  void BeforeChild() override { ++before; }
  void AfterChild() override { ++after; }
  int before = 0;
  int after = 0;
};

// Each test in a directory of its own, with drives C and E mapped into it and the
// current directory inside it, so that a stray file cannot hide.
class CommandInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarno-command-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "e");
    fs::create_directories(root_ / "work");
    char cwd[PATH_MAX];
    // Kept before the change of directory, since TearDown must step out of the tree before it
    // removes it.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir((root_ / "work").c_str()), 0);
    setenv("TARNO_DRIVE_C", (root_ / "c").c_str(), 1);
    setenv("TARNO_DRIVE_E", (root_ / "e").c_str(), 1);
    // Q stays unmapped whatever the caller's environment says; several tests use it as the drive
    // that does not exist.
    unsetenv("TARNO_DRIVE_Q");
    if (const char* comspec = std::getenv("COMSPEC")) oldComspec_ = comspec;
    // A COMSPEC inherited from outside would send RunCommandProcessor to some other program.
    unsetenv("COMSPEC");
    if (const char* path = std::getenv("PATH")) oldPath_ = path;
  }

  void TearDown() override {
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
    unsetenv("TARNO_DRIVE_C");
    unsetenv("TARNO_DRIVE_E");
    if (oldComspec_.empty()) {
      unsetenv("COMSPEC");
    } else {
      setenv("COMSPEC", oldComspec_.c_str(), 1);
    }
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(root_);
  }

  // Every file and directory under the test directory, relative to it.
  std::set<std::string> Tree() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      names.insert(fs::relative(entry.path(), root_).string());
    }
    return names;
  }

  std::string Cwd() const {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
  }

  fs::path root_;
  std::string oldCwd_;
  std::string oldComspec_;
  std::string oldPath_;
};

std::string SampleBytes() {
  std::string bytes;
  // The i / 251 term shifts the pattern so that it does not simply repeat every 256 bytes, which
  // could hide a block copied twice or out of place. Byte 150 is already 0x1A (1050 & 0xFF = 26),
  // the Ctrl-Z that ends a text file in DOS, so a copy that stopped there would be found short.
  for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  bytes += "\r\n\x1A trailing after Ctrl-Z";
  return bytes;
}

// ---- Parsing the tail ----

TEST(CommandLineParse, Table) {
  const struct {
    const char* tail;
    const char* word;
    std::vector<std::string> arguments;
    const char* target;
    bool append;
  } cases[] = {
      {"/C COPY E:\\A.ZIP C:\\B.TMP > NUL", "COPY", {"E:\\A.ZIP", "C:\\B.TMP"}, "NUL", false},
      {"/C COPY A B >NUL", "COPY", {"A", "B"}, "NUL", false},
      {"/c dir", "dir", {}, "", false},
      {"/C DIR  > NUL", "DIR", {}, "NUL", false},  // the wake-up with an empty drive text
      {"/C\tCOPY\tA  B", "COPY", {"A", "B"}, "", false},
      {"/C ECHO a>b c", "ECHO", {"a>b", "c"}, "", false},  // not a final redirection
      {"/C X a>b c > OUT", "X", {"a>b", "c"}, "OUT", false},
      {"/C X A >> LOG.TXT", "X", {"A"}, "LOG.TXT", true},
      {"/C X A>>LOG.TXT", "X", {"A"}, "LOG.TXT", true},
      {"/C X >", "X", {">"}, "", false},
      {"/C PKZIP -a C:\\NODE1\\A.TMP", "PKZIP", {"-a", "C:\\NODE1\\A.TMP"}, "", false},
      {"COPY A B", "COPY", {"A", "B"}, "", false},
      {"/C", "", {}, "", false},
      {"", "", {}, "", false},
      {"/C   ", "", {}, "", false},
      {"/C > NUL", "", {}, "NUL", false},
  };
  // Redirection is taken only from the end of the tail: A>>LOG.TXT as the last word splits into A
  // and LOG.TXT, while in "a>b c" something follows and a>b stays an argument. A lone > without a
  // name is an argument too. The /C may be absent.
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandTail(c.tail);
    EXPECT_EQ(line.word, c.word) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(line.arguments, c.arguments) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(line.redirectTarget, c.target) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(line.appendOutput, c.append) << "tail \"" << c.tail << "\"";
  }
  EXPECT_EQ(CommandAfterSwitch("/C COPY A B > NUL"), "COPY A B > NUL");
  EXPECT_EQ(CommandAfterSwitch("/c   X  Y "), "X  Y ");
  EXPECT_EQ(CommandAfterSwitch("  DIR"), "DIR");
}

// What a child started in another directory keeps of PATH: the absolute entries, in
// their order; "", "." and "bin" would be that directory or below it.
TEST(AbsolutePathEntries, Table) {
  // An empty entry in PATH means the current directory, so a doubled or trailing colon is dropped
  // in the same way as a dot. With nothing absolute left the result is empty, without a stray
  // colon.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin:/bin", "/usr/bin:/bin"},
      {".:/usr/bin", "/usr/bin"},
      {"/usr/bin::/bin", "/usr/bin:/bin"},
      {"/usr/bin:", "/usr/bin"},
      {"bin:./x:/opt/x", "/opt/x"},
      {"", ""},
      {".", ""},
  };
  for (const auto& [path, kept] : cases) EXPECT_EQ(AbsolutePathEntries(path), kept) << path;
}

TEST(CommandLineParse, NullDevice) {
  for (const char* name : {"NUL", "nul", "Nul", "NUL:", "nul:"}) {
    EXPECT_TRUE(IsNullDevice(name)) << name;
  }
  for (const char* name : {"", "NULL", "NUL.TXT", "C:\\NUL2", "NU"}) {
    EXPECT_FALSE(IsNullDevice(name)) << name;
  }
}

// ---- COPY ----

TEST_F(CommandInterpreterTest, CopyKeepsBytesAndTimeStampThroughMappedDrives) {
  const std::string bytes = SampleBytes();
  const fs::path source = root_ / "e" / "Files" / "Archive.zip";
  WriteFile(source, bytes);
  const std::time_t stamp = LocalTime(1996, 6, 14, 12, 34, 56);
  SetModified(source, stamp);
  fs::create_directories(root_ / "c" / "node1");

  // Destination as a file name, as a directory and as a directory with a separator;
  // the DOS names differ in case from the host names.
  const struct {
    const char* tail;
    const char* result;
  } cases[] = {
      {"/C COPY E:\\FILES\\ARCHIVE.ZIP C:\\NODE1\\ARCHIVE.TMP > NUL", "c/node1/ARCHIVE.TMP"},
      {"/C copy e:\\files\\archive.zip c:\\Node1 >nul", "c/node1/Archive.zip"},
      {"/C Copy E:/Files/Archive.zip C:\\NODE1\\SUB\\ > NUL:", "c/node1/sub/Archive.zip"},
  };
  fs::create_directories(root_ / "c" / "node1" / "sub");
  // A destination that is a new file name is used as typed. A directory, with or without the final
  // separator, takes the name of the source as the host spells it: Archive.zip, even where the
  // tail says archive.zip.
  for (const auto& c : cases) {
    RunBuiltInCommand(c.tail);
    const fs::path copy = root_ / c.result;
    ASSERT_TRUE(fs::exists(copy)) << c.tail;
    EXPECT_TRUE(ReadFile(copy) == bytes) << c.tail;
    EXPECT_EQ(Modified(copy), stamp) << c.tail;
  }
  // The source is left as it was.
  EXPECT_TRUE(ReadFile(source) == bytes);
  EXPECT_EQ(Modified(source), stamp);
}

TEST_F(CommandInterpreterTest, CopyReplacesAnExistingFileWhateverItsCase) {
  WriteFile(root_ / "e" / "A.ZIP", "new contents");
  // The old text is the longer one, so a copy that failed to cut the file would leave its tail
  // behind.
  WriteFile(root_ / "c" / "b.tmp", "old contents that are longer");
  RunBuiltInCommand("/C COPY E:\\A.ZIP C:\\B.TMP > NUL");
  EXPECT_EQ(ReadFile(root_ / "c" / "b.tmp"), "new contents");
  // On a host that tells case apart, B.TMP must not appear beside b.tmp. On one that does not,
  // both names exist but lead to the same file, which equivalent accepts.
  EXPECT_FALSE(fs::exists(root_ / "c" / "B.TMP") && fs::exists(root_ / "c" / "b.tmp") &&
               !fs::equivalent(root_ / "c" / "B.TMP", root_ / "c" / "b.tmp"));
}

TEST_F(CommandInterpreterTest, CopyOntoItselfOrFromNothingLeavesFilesAlone) {
  WriteFile(root_ / "e" / "A.ZIP", "keep me");
  const auto before = Tree();
  // Both names lead to the same file; opening it as the destination would empty it before it was
  // read.
  RunBuiltInCommand("/C COPY E:\\A.ZIP e:\\a.zip > NUL");
  RunBuiltInCommand("/C COPY E:\\A.ZIP E:\\ > NUL");
  RunBuiltInCommand("/C COPY E:\\MISSING.ZIP C:\\X.TMP > NUL");
  RunBuiltInCommand("/C COPY Q:\\A.ZIP C:\\X.TMP > NUL");  // unmapped drive
  RunBuiltInCommand("/C COPY > NUL");
  EXPECT_EQ(ReadFile(root_ / "e" / "A.ZIP"), "keep me");
  EXPECT_EQ(Tree(), before);
}

TEST_F(CommandInterpreterTest, CopyMessagesGoToTheRedirectionTarget) {
  WriteFile(root_ / "e" / "A.ZIP", "x");
  RunBuiltInCommand("/C COPY E:\\A.ZIP C:\\B.TMP > C:\\COPY.LOG");
  EXPECT_EQ(ReadFile(root_ / "c" / "COPY.LOG"), "        1 file(s) copied\r\n");
  RunBuiltInCommand("/C COPY E:\\NONE.ZIP C:\\B.TMP > C:\\COPY.LOG");
  EXPECT_EQ(ReadFile(root_ / "c" / "COPY.LOG"),
            "File not found - E:\\NONE.ZIP\r\n        0 file(s) copied\r\n");
}

// ---- No shell ----

TEST_F(CommandInterpreterTest, TailsNeverReachAShell) {
  WriteFile(root_ / "e" / "A.ZIP", "payload");
  // The last four tails need a touch program and are skipped where PATH has none.
  const bool haveTouch = !FindOnPath("touch", SearchPath()).empty();
  const std::string cwd = Cwd();
  // Each tail and the only entries it may add (names taken literally, never run).
  const struct {
    const char* tail;
    std::set<std::string> added;
    bool needsTouch;
  } cases[] = {
      {"/C COPY E:\\A.ZIP C:\\B.TMP;touch x > NUL", {}, false},
      {"/C COPY E:\\A.ZIP C:\\$(touch y).TMP > NUL", {}, false},
      {"/C COPY E:\\A.ZIP C:\\$(touch${IFS}y).TMP > NUL", {"c/$(touch${IFS}y).TMP"}, false},
      {"/C COPY E:\\A.ZIP C:\\`touch${IFS}z`.TMP > NUL", {"c/`touch${IFS}z`.TMP"}, false},
      {"/C COPY E:\\A.ZIP C:\\C.TMP|touch${IFS}w > NUL", {"c/C.TMP|touch${IFS}w"}, false},
      {"/C COPY E:\\A.ZIP C:\\D.TMP&&touch${IFS}v>NUL", {"c/D.TMP&&touch${IFS}v"}, false},
      {"/C DIR E:\\ ; touch u > NUL", {}, false},
      {"/C DIR $(touch${IFS}t) > NUL", {}, false},
      {"/C touch a;touch_b", {"work/a;touch_b"}, true},
      {"/C TOUCH `touch${IFS}q`x", {"work/`touch${IFS}q`x"}, true},
      {"/C touch f>g h", {"work/f>g", "work/h"}, true},
      {"/C touch $HOME", {"work/$HOME"}, true},
  };
  // A blank splits the tail into words, so "C:\B.TMP;touch x" gives COPY a third argument and
  // nothing is copied. A shell would turn ${IFS} into a blank; here it keeps the destination in
  // one word, and the file with that literal name proves that nothing expanded it.
  for (const auto& c : cases) {
    if (c.needsTouch && !haveTouch) continue;
    const auto before = Tree();
    RunBuiltInCommand(c.tail);
    std::set<std::string> added;
    for (const std::string& name : Tree()) {
      if (before.count(name) == 0) added.insert(name);
    }
    EXPECT_EQ(added, c.added) << "tail: " << c.tail;
    EXPECT_EQ(Cwd(), cwd) << "tail: " << c.tail;
    // Removed again, so that a later tail creating the same name would still count as an addition.
    for (const std::string& name : c.added) fs::remove(root_ / name);
  }
  EXPECT_EQ(ReadFile(root_ / "e" / "A.ZIP"), "payload");
}

// ---- Redirection ----

TEST_F(CommandInterpreterTest, RedirectionToNulAndToFiles) {
  WriteFile(root_ / "e" / "Game.zip", "12345");
  const auto before = Tree();
  for (const char* tail :
       {"/C DIR E:\\ > NUL", "/C DIR E: >nul", "/C DIR E:\\ > Nul:", "/C dir > NUL"}) {
    RunBuiltInCommand(tail);
    EXPECT_EQ(Tree(), before) << tail;  // no file called NUL anywhere
  }

  RunBuiltInCommand("/C DIR E:\\ > C:\\OUT.TXT");
  const std::string listing = ReadFile(root_ / "c" / "OUT.TXT");
  // The name is padded to eight characters and a blank follows, hence five blanks after Game; the
  // extension stands in a column of its own without the dot.
  EXPECT_NE(listing.find("Game     zip             5 "), std::string::npos) << listing;
  EXPECT_NE(listing.find("1 file(s)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\n"), std::string::npos);

  // The same name in another case replaces the file; ">>" appends.
  RunBuiltInCommand("/C COPY E:\\GAME.ZIP C:\\X.TMP >c:\\out.txt");
  EXPECT_EQ(ReadFile(root_ / "c" / "OUT.TXT"), "        1 file(s) copied\r\n");
  RunBuiltInCommand("/C COPY E:\\GAME.ZIP C:\\X.TMP >> C:\\Out.Txt");
  EXPECT_EQ(ReadFile(root_ / "c" / "OUT.TXT"),
            "        1 file(s) copied\r\n        1 file(s) copied\r\n");
  EXPECT_FALSE(fs::exists(root_ / "c" / "out.txt") &&
               !fs::equivalent(root_ / "c" / "out.txt", root_ / "c" / "OUT.TXT"));

  // A host program's standard output.
  if (!FindOnPath("echo", SearchPath()).empty()) {
    // ECHO is not built in: it is the host's echo, found in spite of the capitals, and its line
    // ends in a bare newline where the built-in messages end in CR LF.
    RunBuiltInCommand("/C ECHO hello there > C:\\ECHO.TXT");
    EXPECT_EQ(ReadFile(root_ / "c" / "ECHO.TXT"), "hello there\n");
  }
}

TEST_F(CommandInterpreterTest, RedirectionNeverEmptiesAFileAnotherProgramHolds) {
  WriteFile(root_ / "c" / "BUSY.LOG", "precious");
  WriteFile(root_ / "e" / "A.ZIP", "a");
  int held = -1;
  // OpenShared returns 0 on success and gives the descriptor through held; the file counts as in
  // use while that is open.
  ASSERT_EQ(OpenShared((root_ / "c" / "BUSY.LOG").string(), OpenIntent::kUpdate, held), 0);
  // The target must be found busy before it is cut to length 0; the reverse order would lose its
  // text.
  RunBuiltInCommand("/C COPY E:\\A.ZIP C:\\B.TMP > C:\\BUSY.LOG");
  close(held);
  EXPECT_EQ(ReadFile(root_ / "c" / "BUSY.LOG"), "precious");
  // Nothing ran: the redirection could not be made.
  EXPECT_FALSE(fs::exists(root_ / "c" / "B.TMP"));
}

TEST_F(CommandInterpreterTest, DirWakesADriveAndReportsWhatItCannotReach) {
  WriteFile(root_ / "e" / "sub" / "one.txt", "1");
  WriteFile(root_ / "e" / "sub" / "two.txt", "22");
  RunBuiltInCommand("/C DIR E:\\SUB > C:\\D1.TXT");
  const std::string listing = ReadFile(root_ / "c" / "D1.TXT");
  EXPECT_NE(listing.find("one"), std::string::npos) << listing;
  EXPECT_NE(listing.find("two"), std::string::npos) << listing;
  EXPECT_NE(listing.find("2 file(s)"), std::string::npos) << listing;
  RunBuiltInCommand("/C DIR E: > C:\\D0.TXT");  // the drive alone, as the wake-up names it
  const std::string root = ReadFile(root_ / "c" / "D0.TXT");
  EXPECT_NE(root.find("sub             <DIR>"), std::string::npos) << root;
  EXPECT_NE(root.find("0 file(s)"), std::string::npos) << root;
  RunBuiltInCommand("/C DIR E:\\SUB\\*.TXT > C:\\D2.TXT");
  EXPECT_NE(ReadFile(root_ / "c" / "D2.TXT").find("2 file(s)"), std::string::npos);
  // A place that cannot be reached and a mask that matches nothing give different messages; D4
  // shows the second.
  RunBuiltInCommand("/C DIR Q: > C:\\D3.TXT");
  EXPECT_NE(ReadFile(root_ / "c" / "D3.TXT").find("Path not found"), std::string::npos);
  RunBuiltInCommand("/C DIR E:\\SUB\\*.ZIP > C:\\D4.TXT");
  EXPECT_NE(ReadFile(root_ / "c" / "D4.TXT").find("File not found"), std::string::npos);
}

// ---- COMSPEC ----

TEST_F(CommandInterpreterTest, ComspecGetsSlashCAndTheRestAsOneArgument) {
  const fs::path record = root_ / "args.txt";
  WriteRecorder(root_ / "shell.sh", record);
  WriteFile(root_ / "e" / "A.ZIP", "a");
  CountingHandover handover;
  SystemCommandRunner runner(&handover);

  setenv("COMSPEC", (root_ / "shell.sh").c_str(), 1);
  // The tail holds a semicolon, a command substitution and a redirection; all of it arrives as
  // text in the second argument, and acting on it is left to the program that COMSPEC names.
  runner.RunCommandProcessor("/C COPY E:\\A.ZIP C:\\B.TMP;x $(y) > NUL");
  EXPECT_EQ(ReadFile(record), "[/C]\n[COPY E:\\A.ZIP C:\\B.TMP;x $(y) > NUL]\n");
  EXPECT_FALSE(fs::exists(root_ / "c" / "B.TMP"));  // the interpreter was told, not the built-in
  EXPECT_EQ(handover.before, 1);
  EXPECT_EQ(handover.after, 1);

  // A DOS path through the drive map, found whatever its case.
  fs::remove(record);
  WriteRecorder(root_ / "e" / "dos" / "command.com", record);
  setenv("COMSPEC", "E:\\DOS\\COMMAND.COM", 1);
  runner.RunCommandProcessor("/C DIR E: > NUL");
  EXPECT_EQ(ReadFile(record), "[/C]\n[DIR E: > NUL]\n");

  // RunBuiltIn never goes to COMSPEC.
  fs::remove(record);
  runner.RunBuiltIn("/C COPY E:\\A.ZIP C:\\B.TMP > NUL");
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(ReadFile(root_ / "c" / "B.TMP"), "a");

  // A COMSPEC that names nothing starts nothing; an empty one means the built-in.
  setenv("COMSPEC", "E:\\DOS\\NONE.COM", 1);
  // A COMSPEC that leads nowhere does not fall back to the built-in COPY, so C.TMP must stay
  // absent until the empty value below.
  runner.RunCommandProcessor("/C COPY E:\\A.ZIP C:\\C.TMP > NUL");
  EXPECT_FALSE(fs::exists(root_ / "c" / "C.TMP"));
  setenv("COMSPEC", "", 1);
  runner.RunCommandProcessor("/C COPY E:\\A.ZIP C:\\C.TMP > NUL");
  EXPECT_EQ(ReadFile(root_ / "c" / "C.TMP"), "a");
  EXPECT_FALSE(fs::exists(record));
}

// ---- Host programs ----

TEST_F(CommandInterpreterTest, ProgramOnPathGetsMappedDriveArgumentsAsHostPaths) {
  const fs::path record = root_ / "args.txt";
  WriteRecorder(root_ / "bin" / "RecArgs", record);
  WriteFile(root_ / "e" / "Sub" / "File.TXT", "f");
  setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  CountingHandover handover;

  RunBuiltInCommand(
      "/C recARGS E:\\SUB\\file.txt E: e:\\ plain Q:\\X C:\\NEW\\OUT.DAT C:\\Fresh.dat /x "
      "a:b > NUL",
      &handover);
  const std::string e = (root_ / "e").string();
  const std::string c = (root_ / "c").string();
  // E:\SUB\file.txt exists and comes out in the host's spelling, and a bare drive becomes its
  // directory without a final slash. For new files such as C:\NEW\OUT.DAT the typed spelling stays
  // and only the drive and the separators change. Q:\X, on an unmapped drive, and /x pass
  // unchanged.
  EXPECT_EQ(ReadFile(record), "[" + e + "/Sub/File.TXT]\n[" + e + "]\n[" + e + "]\n[plain]\n" +
                                  "[Q:\\X]\n[" + c + "/NEW/OUT.DAT]\n[" + c + "/Fresh.dat]\n" +
                                  "[/x]\n[a:b]\n");
  EXPECT_EQ(handover.before, 1);
  EXPECT_EQ(handover.after, 1);

  // A word holding a separator is a DOS path through the drive map.
  fs::remove(record);
  WriteRecorder(root_ / "e" / "util" / "tool", record);
  RunBuiltInCommand("/C E:\\UTIL\\TOOL one");
  EXPECT_EQ(ReadFile(record), "[one]\n");
}

// From a directory held open: the program starts there, so "./NAME" is that
// directory's entry whatever its path names by then; the program itself is found as
// ever, and the server's own directory is still its own afterwards.
TEST_F(CommandInterpreterTest, FromADirectoryHeldOpenTheProgramRunsThere) {
  fs::create_directories(root_ / "held");
  fs::create_directories(root_ / "elsewhere");
  WriteFile(root_ / "held" / "X.TMP", "ours");
  WriteFile(root_ / "elsewhere" / "X.TMP", "someone else's");
  const fs::path record = root_ / "args.txt";
  // The script records where it runs and appends to the file named by its argument, so the test
  // sees both the directory and which X.TMP was reached.
  WriteFile(root_ / "bin" / "MARK",
            "#!/bin/sh\npwd > '" + record.string() + "'\n" + "printf ' marked' >> \"$1\"\n");
  fs::permissions(root_ / "bin" / "MARK", fs::perms::owner_all);
  setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  const int held = open((root_ / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The path of the directory now leads elsewhere: the descriptor still holds it.
  fs::rename(root_ / "held", root_ / "moved");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "held");
  const fs::path before = fs::current_path();
  // By now the path held is a link to elsewhere: a run that went back to the path would mark the
  // other X.TMP.
  RunBuiltInCommand("/C MARK ./X.TMP", nullptr, held);
  EXPECT_EQ(ReadFile(root_ / "moved" / "X.TMP"), "ours marked");
  EXPECT_EQ(ReadFile(root_ / "elsewhere" / "X.TMP"), "someone else's");
  EXPECT_EQ(ReadFile(record), (root_ / "moved").string() + "\n");
  // The built-in DIR, run in this process, looks there too, and the current
  // directory comes back.
  WriteFile(root_ / "moved" / "SEEN.TXT", "x");
  // The target is an absolute host path, so the change of directory has no say in where the
  // listing goes.
  RunBuiltInCommand("/C DIR SEEN.TXT > " + (root_ / "dir.txt").string(), nullptr, held);
  EXPECT_NE(ReadFile(root_ / "dir.txt").find("SEEN"), std::string::npos)
      << ReadFile(root_ / "dir.txt");
  EXPECT_EQ(fs::current_path(), before);
  close(held);
}

TEST_F(CommandInterpreterTest, MissingProgramIsIgnoredSilently) {
  CountingHandover handover;
  const auto before = Tree();
  RunBuiltInCommand("/C NO_SUCH_PROGRAM_TARNO a b > NUL", &handover);
  RunBuiltInCommand("/C C:\\UTIL\\NOTHERE.EXE", &handover);
  RunBuiltInCommand("/C Q:\\UTIL\\NOTHERE.EXE", &handover);
  RunBuiltInCommand("/C", &handover);
  RunBuiltInCommand("", &handover);
  // The lookup comes first: without a program to start, the terminal is not handed over at all.
  EXPECT_EQ(handover.before, 0);
  EXPECT_EQ(Tree(), before);
  // A file that is there but cannot be run is not a program either.
  WriteFile(root_ / "c" / "DATA.TXT", "not a program");
  RunBuiltInCommand("/C C:\\DATA.TXT", &handover);
  EXPECT_EQ(handover.before, 0);
}

TEST_F(CommandInterpreterTest, BuiltInsIntoNulNeedNoHandover) {
  WriteFile(root_ / "e" / "A.ZIP", "a");
  CountingHandover handover;
  RunBuiltInCommand("/C COPY E:\\A.ZIP C:\\B.TMP > NUL", &handover);
  RunBuiltInCommand("/C DIR E: > NUL", &handover);
  RunBuiltInCommand("/C DIR E: > C:\\LIST.TXT", &handover);
  // COPY and DIR run in this process and their output goes to NUL or a file, so the terminal has
  // no need to change hands.
  EXPECT_EQ(handover.before, 0);
  EXPECT_EQ(handover.after, 0);
}

TEST_F(CommandInterpreterTest, ChildDoesNotInheritOurOpenFiles) {
  const fs::path record = root_ / "fds.txt";
  // Here /proc/self is ls, a child of the script; a descriptor leaked to the script would be
  // passed on and show up in the list.
  WriteFile(root_ / "bin" / "fds", "#!/bin/sh\nls /proc/self/fd > '" + record.string() + "'\n");
  fs::permissions(root_ / "bin" / "fds", fs::perms::owner_all);
  setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  // No O_CLOEXEC, and far above the descriptor that ls opens for the listing itself.
  const int opened = open((root_ / "c").c_str(), O_RDONLY);
  ASSERT_GE(opened, 3);
  // F_DUPFD takes the lowest free number from 200 up, and the copy would survive exec, so the
  // interpreter itself has to keep it from the child.
  const int inheritable = fcntl(opened, F_DUPFD, 200);
  close(opened);
  ASSERT_GE(inheritable, 200);
  RunBuiltInCommand("/C FDS");
  close(inheritable);
  std::istringstream fds(ReadFile(record));
  std::string fd;
  std::set<std::string> seen;
  while (fds >> fd) seen.insert(fd);
  EXPECT_EQ(seen.count(std::to_string(inheritable)), 0u) << ReadFile(record);
}

TEST_F(CommandInterpreterTest, ChildStartsWithTheDefaultSignals) {
  InstallStopSignals();  // ours: flags for the stops, SIGPIPE ignored
  const fs::path record = root_ / "status.txt";
  // An exec turns signal handlers back to the default, but ignored and blocked signals pass on to
  // the new program, so these two masks are the ones to look at.
  WriteFile(
      root_ / "bin" / "sigs",
      "#!/bin/sh\nexec grep -E '^Sig(Ign|Blk)' /proc/self/status > '" + record.string() + "'\n");
  fs::permissions(root_ / "bin" / "sigs", fs::perms::owner_all);
  setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  RunBuiltInCommand("/C SIGS");
  const std::string status = ReadFile(record);
  const std::size_t blocked = status.find("SigBlk:"), ignored = status.find("SigIgn:");
  ASSERT_TRUE(blocked != std::string::npos && ignored != std::string::npos) << status;
  // The standard signals 1 to 31 (bits 0 to 30); above them are the C library's own.
  const auto standard = [&](std::size_t at) {
    // SigBlk: and SigIgn: are 7 characters long; the 17 behind them are a tab, which stoull skips,
    // and 16 hex digits. Signal n is bit n - 1: an ignored SIGPIPE, number 13, would show as hex
    // 1000.
    return std::stoull(status.substr(at + 7, 17), nullptr, 16) & 0x7FFFFFFFull;
  };
  EXPECT_EQ(standard(blocked), 0u) << status;
  EXPECT_EQ(standard(ignored), 0u) << status;
}

// ---- Recording runner ----

TEST_F(CommandInterpreterTest, RecordingRunnerRecordsAndOptionallyRuns) {
  WriteFile(root_ / "e" / "A.ZIP", "a");
  RecordingCommandRunner quiet;
  quiet.RunCommandProcessor("/C COPY E:\\A.ZIP C:\\B.TMP > NUL");
  quiet.RunBuiltIn("/C DIR E: > NUL");
  // The answer is 0 although nothing was copied, so a caller goes on as after a successful copy.
  EXPECT_EQ(quiet.RunBuiltInCopy("E:\\A.ZIP", "C:\\C.TMP", -1, {}, false), 0);
  EXPECT_EQ(quiet.Asked(), (std::vector<AskedCommand>{
                               AskedCommand::Processor("/C COPY E:\\A.ZIP C:\\B.TMP > NUL"),
                               AskedCommand::BuiltIn("/C DIR E: > NUL"),
                               AskedCommand::Copy("E:\\A.ZIP", "C:\\C.TMP", false, false)}));
  EXPECT_FALSE(fs::exists(root_ / "c" / "B.TMP"));
  EXPECT_FALSE(fs::exists(root_ / "c" / "C.TMP"));

  // With true the runner carries out what it records, so this time the files do appear.
  RecordingCommandRunner running(true);
  setenv("COMSPEC", "/nonexistent/command.com", 1);  // the recorder never starts it
  running.RunCommandProcessor("/C COPY E:\\A.ZIP C:\\B.TMP > NUL");
  EXPECT_EQ(ReadFile(root_ / "c" / "B.TMP"), "a");
  EXPECT_EQ(running.RunBuiltInCopy("E:\\A.ZIP", "C:\\C.TMP", -1, {}, false), 0);
  EXPECT_EQ(ReadFile(root_ / "c" / "C.TMP"), "a");
  running.Clear();
  EXPECT_TRUE(running.Asked().empty());
}

}  // namespace
}  // namespace tarno
