// SPDX-License-Identifier: MIT
#include "common/dos/text_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/system/run_time_error.h"
#include "common/text/bounded_text.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

using test::DriveMapping;
using test::RunInChild;
using test::ScratchDirectory;
using Lines = std::vector<std::string>;

// Reads from wherever the file stands, without rewinding or closing, so callers can use it after a
// Rewind or a read limit and then query the same object. The EXPECT ties the two calls together:
// when AtEnd says false, the next ReadLine must deliver a line, even an empty one.
Lines ReadAll(TextFile& file) {
  Lines lines;
  std::string line;
  while (!file.AtEnd()) {
    EXPECT_TRUE(file.ReadLine(line));
    lines.push_back(line);
  }
  return lines;
}

// The EXPECT on the open does not stop the function. After a failed open the AtEnd call in the
// loop raises run-time error 103, so the test still ends there instead of comparing an empty list.
Lines ReadAll(const std::string& host_path) {
  TextFile file;
  EXPECT_EQ(file.OpenRead(host_path), 0) << host_path;
  Lines lines = ReadAll(file);
  EXPECT_EQ(file.Close(), 0);
  return lines;
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Megabytes compared: a difference is told by where it starts, not by a dump of both.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // The scan stops at the shorter length, so when one string is a prefix of the other the reported
  // byte is that length: "ab" against "abc" gives 2.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected, the first difference at byte " << at;
}

// A line keeps at most 255 characters; the rest is skipped up to its line end, and a Ctrl-Z met
// while skipping still ends the text. CR LF counts as one end, but LF CR as two, which gives an
// empty line between them.
TEST(TextFileReadTest, LineEndsControlZAndLongLines) {
  using namespace std::string_literals;
  struct Case {
    const char* label;
    // Literals with a Ctrl-Z are broken after \x1A because a hex escape takes in all hex digits
    // that follow: "\x1Ac" would be one escape, not Ctrl-Z and then c. The case with a NUL carries
    // the s suffix, since a plain literal would be cut at the NUL.
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"empty file", "", {}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR alone", "a\rb\r", {"a", "b"}},
      {"LF alone", "a\nb\n", {"a", "b"}},
      {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"last line without an end", "a\r\nlast", {"a", "last"}},
      {"Ctrl-Z inside a line",
       "a\r\nb\x1A"
       "c\r\nd\r\n",
       {"a", "b"}},
      {"Ctrl-Z after a line end", "a\r\n\x1A\r\nmore", {"a"}},
      {"Ctrl-Z first",
       "\x1A"
       "abc\r\n",
       {}},
      {"300 characters", Repeat('x', 300) + "\r\nnext\r\n", {Repeat('x', 255), "next"}},
      {"300 characters, CR alone", Repeat('x', 300) + "\rnext", {Repeat('x', 255), "next"}},
      {"exactly 255", Repeat('y', 255) + "\n", {Repeat('y', 255)}},
      {"Ctrl-Z in the skipped rest",
       Repeat('x', 260) + "\x1A"
                          "tail\r\nmore",
       {Repeat('x', 255)}},
      {"other bytes pass", "\x01\xB0\xFF\t\0z\r\n"s, {"\x01\xB0\xFF\t\0z"s}},
  };
  ScratchDirectory dir;
  for (const Case& c : cases) {
    dir.Write("CASE.TXT", c.bytes);
    EXPECT_EQ(ReadAll(dir / "CASE.TXT"), c.lines) << c.label;
  }
}

TEST(TextFileReadTest, LinesAcrossBufferBoundaries) {
  // Lines of every length up to 301 with all three line ends, over a megabyte, so
  // that line ends and long lines fall across every buffer boundary.
  std::string bytes;
  Lines expected;
  const char* ends[] = {"\r\n", "\n", "\r"};
  // Since 37 and 301 share no factor, 301 lines in a row have all lengths from 1 to 301, and 903
  // lines pair each length with each of the three ends. A megabyte holds several such rounds. No
  // line is empty, so a lone CR is never followed by an LF that would turn the two into one end.
  for (int i = 0; bytes.size() < (1u << 20); ++i) {
    std::string line(static_cast<std::size_t>((i * 37) % 301 + 1), static_cast<char>('a' + i % 26));
    bytes += line + ends[i % 3];
    expected.push_back(line.substr(0, 255));
  }
  // A CR LF split exactly at 128 KB and at 256 KB.
  std::string split = Repeat('s', 128 * 1024 - 1) + "\r\n" + "t\r\n";
  // The text so far is 131,071 + 2 + 3 = 131,076 bytes, so 131,067 further characters put the CR
  // at offset 262,143 and its LF at 262,144, the first byte past 256 KB.
  split += Repeat('u', 256 * 1024 - split.size() - 1) + "\r\nlast";

  ScratchDirectory dir;
  dir.Write("BIG.TXT", bytes);
  EXPECT_EQ(ReadAll(dir / "BIG.TXT"), expected);
  dir.Write("SPLIT.TXT", split);
  // An LF taken for a line end of its own after the boundary would show up here as an empty line
  // before "t" or "last".
  EXPECT_EQ(ReadAll(dir / "SPLIT.TXT"), (Lines{Repeat('s', 255), "t", Repeat('u', 255), "last"}));
  // A CR that ends one stretch and a line that starts the next; a Ctrl-Z there.
  std::string lone_cr = "ab\r\n" + Repeat('c', 128 * 1024 - 5) + "\r" + "d\r\n";
  // 4 + 131,067 bytes put the lone CR at offset 131,071. The reader has to look into the next
  // stretch for an LF, finds "d", and must keep it as the start of the next line.
  dir.Write("CR.TXT", lone_cr);
  EXPECT_EQ(ReadAll(dir / "CR.TXT"), (Lines{"ab", Repeat('c', 255), "d"}));
  // 131,070 characters and the CR LF fill 128 KB exactly, so the Ctrl-Z is the first byte of the
  // next stretch and AtEnd has to fetch that stretch before it can answer.
  dir.Write("Z.TXT", Repeat('e', 128 * 1024 - 2) + "\r\n" +
                         "\x1A"
                         "gone\r\n");
  EXPECT_EQ(ReadAll(dir / "Z.TXT"), (Lines{Repeat('e', 255)}));
}

TEST(TextFileReadTest, TheLineOfACtrlZThatTextFollows) {
  struct Case {
    const char* label;
    std::string bytes;
    std::uint64_t lines;      // read before the end
    std::uint64_t ctrlZLine;  // 0: no text after a Ctrl-Z
  } cases[] = {
      {"no Ctrl-Z", "a\r\nb\r\n", 2, 0},
      {"inside line 2",
       "a\r\nb\x1A"
       "c\r\n",
       2, 2},
      {"at the start of line 2",
       "a\r\n\x1A"
       "c\r\n",
       1, 2},
      {"padding only: Ctrl-Zs, blanks, NULs, line ends",
       std::string("a\r\n\x1A\x1A\r\n \t") + '\0' + "\x1A", 1, 0},
      {"text far behind a run of padding", "a\r\n\x1A" + Repeat('\x1A', 200 * 1024) + "z", 1, 2},
      {"across a stretch", Repeat('e', 128 * 1024 - 2) + "\r\n\x1A" + "gone", 1, 2},
  };
  ScratchDirectory dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.Write("CASE.TXT", c.bytes);
    TextFile file;
    ASSERT_EQ(file.OpenRead(dir / "CASE.TXT"), 0);
    // The lines themselves are dropped; the reading is needed to bring the file to its Ctrl-Z
    // before the questions below are asked.
    ReadAll(file);
    EXPECT_EQ(file.LinesRead(), c.lines);
    EXPECT_EQ(file.CtrlZLineWithTextAfter(), c.ctrlZLine);
    EXPECT_EQ(file.CtrlZLineWithTextAfter(), c.ctrlZLine);  // asked again: the same
    // Looking past the mark for text must not move the reading position: the file is still at its
    // end afterwards.
    EXPECT_TRUE(file.AtEnd());
    ASSERT_EQ(file.Rewind(), 0);
    EXPECT_EQ(file.LinesRead(), 0u);
  }
}

TEST(TextFileReadTest, ReadLineAtTheEndAndBoundedLinesAndRewind) {
  ScratchDirectory dir;
  dir.Write("L.TXT", "first line\r\nsecond\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead(dir / "L.TXT"), 0);
  // The cut happens in the target, not in the file: the rest of the first line is dropped with it,
  // so the next ReadLine gives "second" and not " line".
  BoundedText short_text(5);
  EXPECT_TRUE(file.ReadLine(short_text));
  EXPECT_EQ(short_text, "first");  // cut to the text's maximum
  std::uint32_t stamp = 0;
  EXPECT_EQ(file.GetTime(stamp), 0);
  EXPECT_NE(stamp, 0u);
  std::string line;
  EXPECT_TRUE(file.ReadLine(line));
  EXPECT_EQ(line, "second");
  EXPECT_TRUE(file.AtEnd());
  // A read at the end returns false and also empties the string, so a caller cannot take the
  // previous line for a new one.
  line = "stale";
  EXPECT_FALSE(file.ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(file.Rewind(), 0);
  EXPECT_EQ(ReadAll(file), (Lines{"first line", "second"}));
  EXPECT_EQ(file.Close(), 0);
  // 103 is the answer for a file that is not open; Close and Rewind return it instead of raising
  // it.
  EXPECT_EQ(file.Close(), 103);
  EXPECT_EQ(file.Rewind(), 103);
}

TEST(TextFileReadTest, AReadLimitEndsTheTextThereUntilTheNextOpen) {
  ScratchDirectory dir;
  // The second line covers bytes 5 to 300,004, so a limit of 200,000 falls inside it, and beyond
  // the first 128 KB.
  dir.Write("REQ", "ONE\r\n" + std::string(300000, 'x') + "\r\nTHREE\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead(dir / "REQ"), 0);
  file.LimitReading(200000);
  // The long line is cut at the limit, as at the end of the file; its third line is
  // never reached.
  EXPECT_EQ(ReadAll(file), (Lines{"ONE", std::string(255, 'x')}));
  // Rewind lifts the limit just as a new open does, so all three lines are there again.
  EXPECT_EQ(file.Rewind(), 0);
  EXPECT_EQ(ReadAll(file).size(), 3u);
  file.Close();
}

// Across many buffers (a text longer than a buffer among them): the same bytes, all on
// the disc at each Flush.
TEST(TextFileWriteTest, WritesCrLfAndNoControlZ) {
  ScratchDirectory dir;
  DriveMapping d('D', dir.Path());
  TextFile file;
  ASSERT_EQ(file.Create("D:\\OUT.LST"), 0);
  EXPECT_EQ(file.Name(), "D:\\OUT.LST");
  file.Write("abc");
  file.WriteLine("def");
  file.WriteLine();
  // Without the Flush the text could still sit in the buffer, and the read from the disc below
  // would miss it.
  file.Flush();
  EXPECT_EQ(dir.Read("OUT.LST"), "abcdef\r\n\r\n");
  std::string expected = "abcdef\r\n\r\n";
  for (int i = 0; i < 200000; ++i) {
    file.WriteLine("line " + std::to_string(i));
    expected += "line " + std::to_string(i) + "\r\n";
    if (i == 150000) {
      // 2,560,000 bytes in one call, with buffered lines still ahead of it: the order in the file
      // must stay that of the calls.
      const std::string big = Repeat('b', 2500 * 1024);
      file.WriteLine(big);
      expected += big + "\r\n";
    }
    if (i == 100000) {
      file.Flush();
      EXPECT_TRUE(SameBytes(dir.Read("OUT.LST"), expected));
    }
  }
  ASSERT_EQ(file.Close(), 0);
  EXPECT_TRUE(SameBytes(dir.Read("OUT.LST"), expected));

  // A create empties what was there.
  ASSERT_EQ(file.Create("D:\\out.lst"), 0);
  file.WriteLine("new");
  ASSERT_EQ(file.Close(), 0);
  EXPECT_EQ(dir.Read("OUT.LST"), "new\r\n");
}

// The mark itself goes too, along with all that follows it. Both boundary cases are 200 bytes
// long, so the last 128 start at offset 72: a mark at 72 is cut, one at 71 stays as data and the
// line goes to the very end.
TEST(TextFileWriteTest, OpenAppendCutsAtAControlZInTheLast128Bytes) {
  struct Case {
    const char* label;
    std::string before;
    std::string after;
  } cases[] = {
      {"mark at the end", "hello\r\n\x1A", "hello\r\nx\r\n"},
      {"first of two marks",
       "ab\x1A"
       "cd\x1A"
       "ef",
       "abx\r\n"},
      {"mark 128 bytes from the end", Repeat('a', 72) + "\x1A" + Repeat('b', 127),
       Repeat('a', 72) + "x\r\n"},
      {"mark 129 bytes from the end", Repeat('a', 71) + "\x1A" + Repeat('b', 128),
       Repeat('a', 71) + "\x1A" + Repeat('b', 128) + "x\r\n"},
      {"mark early in a long file", "\x1A" + Repeat('a', 200), "\x1A" + Repeat('a', 200) + "x\r\n"},
      {"no mark", "log\r\n", "log\r\nx\r\n"},
      {"empty file", "", "x\r\n"},
  };
  ScratchDirectory dir;
  DriveMapping d('D', dir.Path());
  for (const Case& c : cases) {
    dir.Write("ACTIVITY.LOG", c.before);
    TextFile log;
    ASSERT_EQ(log.OpenAppend("D:\\.\\activity.log"), 0) << c.label;
    log.WriteLine("x");
    ASSERT_EQ(log.Close(), 0) << c.label;
    EXPECT_EQ(dir.Read("ACTIVITY.LOG"), c.after) << c.label;
  }
  TextFile log;
  // An append does not create: a missing file gives 2, and no empty file may be left behind.
  EXPECT_EQ(log.OpenAppend("D:\\MISSING.LOG"), 2);
  EXPECT_FALSE(dir.Exists("MISSING.LOG"));
}

TEST(TextFileOpenTest, OpenNumbers) {
  ScratchDirectory dir;
  dir.Write("THERE.TXT", "x");
  dir.MakeDirectory("SUB");
  DriveMapping d('D', dir.Path());
  TextFile file;
  EXPECT_EQ(file.OpenRead("D:\\NONE.TXT"), 2);
  EXPECT_EQ(file.OpenRead("D:\\NODIR\\THERE.TXT"), 3);
  EXPECT_EQ(file.Create("D:\\NODIR\\NEW.TXT"), 3);
  // A directory exists but cannot be opened as a text, so it gives 5 and not 2 or 3.
  EXPECT_EQ(file.OpenRead("D:\\SUB"), 5);
  EXPECT_EQ(file.Create("D:\\SUB"), 5);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.OpenRead("D:\\there.txt"), 0);
  EXPECT_TRUE(file.IsOpen());
}

TEST(TextFileLockTest, ACreateNeverEmptiesAFileThatIsOpen) {
  ScratchDirectory dir;
  dir.Write("LIST.TXT", "source listing\r\n");
  DriveMapping d('D', dir.Path());

  // Three objects in one process compete here, so the lock must belong to the opening. Classic
  // fcntl record locks belong to the process and would let all of these through.
  TextFile source, output, second;
  ASSERT_EQ(source.OpenRead("D:\\LIST.TXT"), 0);
  EXPECT_EQ(second.OpenRead("D:\\LIST.TXT"), 0);  // readers share
  second.Close();
  // The source listing named again as the output listing.
  EXPECT_EQ(output.Create("D:\\list.txt"), 5);
  EXPECT_EQ(output.OpenAppend("D:\\LIST.TXT"), 5);
  // The content is intact only if Create takes the lock before it empties the file; truncating
  // while opening would have lost the listing already.
  EXPECT_EQ(dir.Read("LIST.TXT"), "source listing\r\n");
  source.Close();

  ASSERT_EQ(output.Create("D:\\LIST.TXT"), 0);
  EXPECT_EQ(source.OpenRead("D:\\LIST.TXT"), 5);  // a writer excludes readers
  EXPECT_EQ(second.OpenAppend("D:\\LIST.TXT"), 5);
  output.Close();
  EXPECT_EQ(source.OpenRead("D:\\LIST.TXT"), 0);  // closing gave the lock up
}

TEST(TextFileLockTest, AnotherProcessHoldingTheFile) {
  ScratchDirectory dir;
  dir.Write("ACTIVITY.LOG", "kept\r\n");
  DriveMapping d('D', dir.Path());
  // "ready" tells the parent that the child has the file open, "done" tells the child to let go.
  // Without the first, the parent's Create could run before the child's open and succeed.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    TextFile held;
    char c = held.OpenRead("D:\\ACTIVITY.LOG") == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(1);  // hold the lock until told
    // _exit keeps the child out of the rest of the test run and skips destructors; the lock goes
    // when the kernel closes the descriptors.
    _exit(0);
  }
  ASSERT_GT(child, 0);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  TextFile log;
  EXPECT_EQ(log.Create("D:\\ACTIVITY.LOG"), 5);
  EXPECT_EQ(log.OpenAppend("D:\\ACTIVITY.LOG"), 5);
  EXPECT_EQ(dir.Read("ACTIVITY.LOG"), "kept\r\n");
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  // Waiting for the child's end makes sure its lock is gone before the append that must now
  // succeed.
  waitpid(child, &status, 0);
  EXPECT_EQ(log.OpenAppend("D:\\ACTIVITY.LOG"), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(TextFileOpenTest, AReadOnlyFileIsAccessDenied) {
  ScratchDirectory dir;
  dir.Write("RO.TXT", "read only\r\n");
  // The user the child becomes must be able to pass through the directory; otherwise the opens
  // would fail for that reason and not for the file's mode.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "RO.TXT").c_str(), 0444), 0);
  DriveMapping d('D', dir.Path());
  // Root ignores mode bits: the opens run as an ordinary user.
  int result = RunInChild(
      [] {
        TextFile file;
        // Three results packed into one number, two decimal digits each: 5, 5 and 0 give 50500.
        int code = file.Create("D:\\RO.TXT") * 10000 + file.OpenAppend("D:\\RO.TXT") * 100;
        code += file.OpenRead("D:\\ro.txt");
        return code == 5 * 10000 + 5 * 100 + 0 ? 0 : 1;
      },
      true);
  if (result == test::kChildCannotDrop) GTEST_SKIP() << "needs root, to drop to an ordinary user";
  EXPECT_EQ(result, 0) << "Create and OpenAppend must give 5, OpenRead 0";
  EXPECT_EQ(dir.Read("RO.TXT"), "read only\r\n");
}

// A full buffer whose write fails is told at once, and what the close writes after it is
// only what was written into the buffer since. The file grows past its size limit,
// which is lifted before the close.
TEST(TextFileErrorTest, AFailedBufferLeavesNothingForTheClose) {
  ScratchDirectory dir;
  DriveMapping d('D', dir.Path());
  constexpr rlim_t kLimit = 300000;
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += "line " + std::to_string(i) + "\r\n";
  // The size limit and the ignored signal apply to a whole process, so they are set in a child and
  // cannot reach the other tests. Each step returns its own number, which tells where it failed.
  const int result = RunInChild([&] {
    // Only the soft limit is lowered. With the hard one left unlimited, an ordinary process may
    // raise the soft one again later.
    const rlimit small = {kLimit, RLIM_INFINITY};
    const rlimit lifted = {RLIM_INFINITY, RLIM_INFINITY};
    // By default SIGXFSZ ends the process that writes past its limit; ignored, it leaves the write
    // to fail with an error that the file can report.
    signal(SIGXFSZ, SIG_IGN);
    TextFile out;
    if (out.Create("D:\\OUT.TXT") != 0) return 11;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 12;
    std::size_t told_at = 0;
    for (std::size_t at = 0; at < text.size() && told_at == 0;) {
      const std::size_t end = text.find('\n', at) + 1;
      try {
        out.Write(std::string_view(text).substr(at, end - at));
      } catch (const RunTimeError& e) {
        if (e.Number() != 101) return 13;
        // The start of the line whose Write raised the error; 0 stands for not told yet and also
        // ends the loop once it changes.
        told_at = at;
      }
      at = end;
    }
    if (told_at == 0) return 14;
    // The bound is 300,000 + 131,072 = 431,072: the error has to come from the call that hits the
    // full buffer, not from a later one.
    if (told_at > kLimit + (128u << 10)) return 15;  // told a buffer late
    if (setrlimit(RLIMIT_FSIZE, &lifted) != 0) return 16;
    // This line must land directly behind the 300,000 bytes let through, for 300,007 in all. Were
    // the failed buffer kept, the close would write it out now that the limit is gone.
    out.Write("after\r\n");
    if (out.Close() != 0) return 17;
    return 0;
  });
  ASSERT_EQ(result, 0);
  // What the limit let through, then the line written after the failure.
  EXPECT_TRUE(dir.Read("OUT.TXT") == text.substr(0, kLimit) + "after\r\n");
}

TEST(TextFileErrorTest, FailuresNoCallerHandlesAreRunTimeErrors) {
  struct stat st;
  if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "needs /dev/full";
  TextFile full;
  ASSERT_EQ(full.Create("/DEV/FULL"), 0);
  // Nothing is raised here, as the line only goes into the buffer; the device refuses it when
  // Flush writes it out.
  full.WriteLine("lost");
  try {
    full.Flush();
    ADD_FAILURE() << "a write to a full disk passed";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 101);
    EXPECT_EQ(e.What(), "writing /DEV/FULL");
  }
  full.WriteLine("also lost");
  EXPECT_EQ(full.Close(), 101);  // the close reports the flush it could not do

  ScratchDirectory dir;
  dir.Write("IN.TXT", "x\r\n");
  TextFile file;
  // Turns a raised error into its number, with 0 for none, so that raising calls can be compared
  // like those that return a code.
  auto number = [](auto&& action) {
    try {
      action();
    } catch (const RunTimeError& e) {
      return e.Number();
    }
    return 0;
  };
  EXPECT_EQ(number([&] { file.WriteLine("x"); }), 103);
  EXPECT_EQ(number([&] { file.AtEnd(); }), 103);
  ASSERT_EQ(file.OpenRead(dir / "IN.TXT"), 0);
  // A file open for reading refuses writes with 105, one open for writing refuses reads with 104;
  // 103 is kept for no open file at all.
  EXPECT_EQ(number([&] { file.WriteLine("x"); }), 105);
  // The object still has IN.TXT open: a new open on it needs no Close first.
  ASSERT_EQ(file.Create(dir / "OUT.TXT"), 0);
  std::string line;
  EXPECT_EQ(number([&] { file.ReadLine(line); }), 104);
  EXPECT_EQ(file.Rewind(), 104);
}

}  // namespace
}  // namespace tarno
