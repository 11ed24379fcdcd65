// SPDX-License-Identifier: MIT
// tarnodir itself: in a real terminal (tmux on a private server, 80 x 25, keys sent one
// by one) and headless with piped input, as a sysop and a nightly batch run it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "common/system/release.h"
#include "support/converter_run.h"
#include "support/scratch_directory.h"
#include "support/shell.h"
#include "support/tmux_session.h"

namespace tarno {
namespace {

using test::HeadlessOutcome;
using test::kConverterProgram;
using test::Quote;
using test::RunHeadless;
using test::ScreenRow;
using test::TmuxSession;
using test::WaitFor;

// The sample: a listing on drive D: and what it becomes.
struct Sample {
  test::ScratchDirectory dir;
  Sample() {
    dir.Write("cd/LISTS/FILES.BBS",
              "Files on this disc\r\n"
              "PKZ204G.EXE 202,574 02-01-93 The latest version of the well known archiving "
              "utility with many new options\r\n"
              "  and full documentation.\r\n"
              "README.TXT 1,024 01-15-95 Read this first\r\n");
  }
  std::string Entries() const {
    return "D:\\UTIL\\PKZ204G.EXE     202574 02-01-93 PKZ204G.EXE  The latest version of the "
           "well known\r\n;" +
           std::string(32, ' ') + "archiving utility with many new options and\r\n;" +
           std::string(32, ' ') + "full documentation.\r\n" +
           "D:\\UTIL\\README.TXT        1024 01-15-95 README.TXT   Read this first\r\n";
  }
  // The script a pane runs: tarnodir, then its exit code and the terminal's modes as
  // the shell finds them afterwards.
  std::string PaneScript(const std::string& parameters) const {
    return "export TERM=xterm-256color\ntrap : INT; cd " + Quote(dir.Path()) +
           " && TARNO_DRIVE_D=" + Quote(dir / "cd") + " " + Quote(kConverterProgram) + " " +
           parameters + "; echo $? > rc; stty -a > stty.txt; echo ENDED; sleep 60";
  }
};

// The first row (1 to 25) that begins with the text, or 0.
int RowStarting(const std::string& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (ScreenRow(screen, row).starts_with(text)) return row;
  return 0;
}

// Types an answer one key at a time, then Enter when asked.
void Type(TmuxSession& tmux, const std::string& text, bool enter = true) {
  tmux.TypeKeys(text);
  if (enter) tmux.Key("Enter");
}

// Waits until the prompt row (12) begins with the text.
bool Asked(TmuxSession& tmux, const std::string& label) {
  return WaitFor([&] { return ScreenRow(tmux.Capture(), 12).starts_with(label); });
}

class ConverterTerminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::ProgramBuilt(kConverterProgram)); }
  void NeedTmux() {
    if (!TmuxSession::Installed()) GTEST_SKIP() << "needs tmux";
  }
};

TEST_F(ConverterTerminal, InteractiveConversionTypedKeyByKey) {
  NeedTmux();
  if (IsSkipped()) return;
  Sample sample;
  TmuxSession tmux(sample.PaneScript(""));
  ASSERT_TRUE(Asked(tmux, "BBS Source Listing")) << tmux.Capture();
  EXPECT_NE(ScreenRow(tmux.Capture(), 1).find("TARNODIR " + ReleaseText()), std::string::npos);
  EXPECT_EQ(tmux.Display("#{cursor_flag} #{alternate_on}"), "1 0");
  Type(tmux, "d:\\lists\\files.bbs");
  ASSERT_TRUE(Asked(tmux, "Output DIR Listing")) << tmux.Capture();
  Type(tmux, "files.out");
  ASSERT_TRUE(Asked(tmux, "CD-ROM Files Path?")) << tmux.Capture();
  Type(tmux, "d:\\uti", false);
  tmux.Key("BSpace");  // the line editor takes Backspace
  Type(tmux, "il", false);
  tmux.Key("BSpace");
  Type(tmux, "l");
  ASSERT_TRUE(Asked(tmux, "Skip Number Lines #")) << tmux.Capture();
  Type(tmux, "1");
  ASSERT_TRUE(Asked(tmux, "Area Description? :")) << tmux.Capture();
  Type(tmux, "Utilities");
  ASSERT_TRUE(Asked(tmux, "Is Entry Acceptable? (Y/N)")) << tmux.Capture();
  EXPECT_NE(ScreenRow(tmux.Capture(), 4).find("Utilities"), std::string::npos) << tmux.Capture();
  Type(tmux, "y", false);
  ASSERT_TRUE(Asked(tmux, "Describe Area?  Y/N")) << tmux.Capture();
  Type(tmux, "n", false);
  ASSERT_TRUE(Asked(tmux, "More DIR Files? Y/N")) << tmux.Capture();
  const std::string screen = tmux.Capture();
  EXPECT_TRUE(ScreenRow(screen, 15).starts_with("BBS Source Listing  D:\\LISTS\\FILES.BBS"))
      << screen;
  EXPECT_TRUE(ScreenRow(screen, 19).starts_with("CD-ROM Files Path   D:\\UTIL\\")) << screen;
  Type(tmux, "n", false);

  ASSERT_TRUE(WaitFor([&] { return sample.dir.Read("rc") == "0\n"; })) << tmux.Capture();
  const std::string area = "      Utilities      ";
  const std::string box =
      ";" + std::string(49, ' ') + "\xDA" + std::string(23, '\xC4') + "\xBF\r\n" + ";\xC9" +
      std::string(48, '\xCD') + "\xB5 " + area + " \xB3\r\n" + ";\xBA" + std::string(48, ' ') +
      "\xC0" + std::string(11, '\xC4') + "\xD2" + std::string(11, '\xC4') + "\xD9\r\n" + ";\xBA" +
      std::string(60, ' ') + "\xBA\r\n" + ";\xBA" + std::string(60, ' ') + "\xBA\r\n" + ";\xBA" +
      std::string(60, ' ') + "\xBA\r\n" + ";\xC8" + std::string(60, '\xCD') + "\xBC\r\n;\r\n";
  EXPECT_EQ(sample.dir.Read("FILES.OUT"), box + sample.Entries());
  // The last screen stays, moved up by the report line written after it; the shell goes
  // on below with the cursor shown.
  WaitFor([&] { return tmux.Capture().find("ENDED") != std::string::npos; }, 5);
  const std::string after = tmux.Capture();
  const int report = RowStarting(after, "FILES.OUT: 2 entries, 1 continuation line,");
  EXPECT_GT(report, 15) << after;
  EXPECT_TRUE(ScreenRow(after, report - 9).starts_with("BBS Source Listing  D:\\LISTS\\FILES.BBS"))
      << after;
  EXPECT_EQ(ScreenRow(after, 24), "ENDED") << after;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
  EXPECT_NE(sample.dir.Read("stty.txt").find(" icanon "), std::string::npos);
}

TEST_F(ConverterTerminal, BatchRunInTheTerminal) {
  NeedTmux();
  if (IsSkipped()) return;
  Sample sample;
  sample.dir.Write("TARNOHDR.DAT", "; Header\r\n");
  sample.dir.Write("TARNODIR.CFG",
                   "MASK AREA?.LST\r\nSKIP 1\r\nEND\r\n"
                   "D:\\LISTS\\FILES.BBS D:\\UTIL \"Utilities\"\r\n");
  TmuxSession tmux(sample.PaneScript("/B"));
  ASSERT_TRUE(WaitFor([&] { return sample.dir.Read("rc") == "0\n"; })) << tmux.Capture();
  std::string header;
  for (int i = 0; i < 8; ++i) header += "; Header\r\n";
  EXPECT_EQ(sample.dir.Read("AREA1.LST"), header + sample.Entries());
  EXPECT_EQ(sample.dir.Read("TARNODIR.FAR"), "AREA1.LST Utilities\r\n");
  // The report lines come below the last screen once the terminal is given back.
  WaitFor([&] { return tmux.Capture().find("ENDED") != std::string::npos; }, 5);
  const std::string screen = tmux.Capture();
  const int done = RowStarting(screen, "TARNODIR Done ....");
  ASSERT_GT(done, 3) << screen;
  EXPECT_EQ(ScreenRow(screen, done - 3), "; Header") << screen;
  const int report = RowStarting(screen, "AREA1.LST: 2 entries");
  EXPECT_GT(report, done) << screen;
  EXPECT_GT(RowStarting(screen, "Total: 1 listing, 2 entries"), report) << screen;
}

TEST_F(ConverterTerminal, CtrlCAtAPromptGivesTheTerminalBack) {
  NeedTmux();
  if (IsSkipped()) return;
  Sample sample;
  TmuxSession tmux(sample.PaneScript(""));
  ASSERT_TRUE(Asked(tmux, "BBS Source Listing")) << tmux.Capture();
  Type(tmux, "d:\\lists\\files.bbs");
  ASSERT_TRUE(Asked(tmux, "Output DIR Listing")) << tmux.Capture();
  ASSERT_TRUE(tmux.TypeKeys("half"));
  // The Ctrl-C comes once the program has taken the keys: at the prompt, the answer half
  // typed. Each step waits for the state it needs; no step counts on a time.
  ASSERT_TRUE(WaitFor([&] {
    return ScreenRow(tmux.Capture(), 12).starts_with("Output DIR Listing  half");
  })) << tmux.Capture();
  ASSERT_TRUE(tmux.Key("C-c"));
  ASSERT_TRUE(WaitFor([&] { return !sample.dir.Read("stty.txt").empty(); })) << tmux.Capture();
  const std::string code = sample.dir.Read("rc");
  EXPECT_TRUE(code == "1\n" || code == "130\n") << code;
  // Normal mode again: line editing, echo, signals, CR to LF, output processing.
  const std::string text = sample.dir.Read("stty.txt");
  std::set<std::string> modes;
  std::istringstream words(text);
  for (std::string word; words >> word;) modes.insert(word);
  for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost", "ixon"})
    EXPECT_TRUE(modes.count(mode)) << mode << " in " << text;
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
  EXPECT_FALSE(sample.dir.Exists("HALF")) << "nothing was created";
}

TEST_F(ConverterTerminal, HeadlessRunEndsAtTheEndOfItsInput) {
  Sample sample;
  // Every answer given: the end of the input at "More DIR Files?" counts as N.
  const HeadlessOutcome done = RunHeadless(sample.dir, "",
                                           "d:\\lists\\files.bbs\nout.lst\nd:\\util\n1\n"
                                           "Utilities\ny\nn\n");
  EXPECT_EQ(done.code, 0) << done.out << done.err;
  EXPECT_NE(done.out.find("   TARNODIR " + ReleaseText()), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("More DIR Files? Y/N"), std::string::npos) << done.out;
  EXPECT_NE(sample.dir.Read("OUT.LST").find("README.TXT"), std::string::npos);

  // The input ends at another prompt: files closed, exit code 1, a line on stderr.
  const HeadlessOutcome cut = RunHeadless(sample.dir, "", "d:\\lists\\files.bbs\ncut.lst\n");
  EXPECT_EQ(cut.code, 1);
  EXPECT_EQ(cut.err, "tarnodir: the input ended at a prompt\n");
  EXPECT_FALSE(sample.dir.Exists("CUT.LST")) << "an unfinished listing never takes its name";
}

TEST_F(ConverterTerminal, NewUserFindsHelpAndPlainErrors) {
  test::ScratchDirectory dir;
  const HeadlessOutcome help = RunHeadless(dir, "/?", "");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: tarnodir"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("TARNO_DRIVE_"), std::string::npos) << help.out;
  EXPECT_EQ(RunHeadless(dir, "--version", "").out, "tarnodir " + ReleaseText() + "\n");

  // A typo in the listing name: the DOS message, not a crash.
  const HeadlessOutcome typo = RunHeadless(dir, "", "flies.bbs\n");
  EXPECT_EQ(typo.code, 2);
  EXPECT_EQ(typo.out.substr(0, typo.out.find('\n')), "File(s) NOT Found!  Halting Program...");
  EXPECT_EQ(typo.err,
            "tarnodir: cannot open FLIES.BBS (" + dir.Path() + "/FLIES.BBS): file not found\n");

  const HeadlessOutcome no_configuration = RunHeadless(dir, "/b", "");
  EXPECT_EQ(no_configuration.code, 2);
  EXPECT_TRUE(no_configuration.out.starts_with("File(s) NOT Found!  Halting Program..."));
}

}  // namespace
}  // namespace tarno
