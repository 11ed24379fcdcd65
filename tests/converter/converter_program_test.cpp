// SPDX-License-Identifier: MIT
#include "converter/converter_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/dos/text_file.h"
#include "common/system/release.h"
#include "common/system/run_time_error.h"
#include "converter/fatal_io_error.h"
#include "support/converter_fixture.h"

namespace tarno {
namespace {

using test::AllAttributes;

// The expected flags include the defaults: comment continuation starts out true and only "/P"
// turns it off, so the other rows expect it true. All seven flags are compared for each word, so a
// word that also disturbs another flag fails.
TEST(HandleParameter, EachWordSetsItsOwnFlag) {
  struct Flags {
    // The order matters: the rows of the table and the aggregate built from the state below both
    // fill these fields by position. A new flag must go in at the same place in all three.
    bool directory, batch, title, lookUp, comment, remarks, quick;
  };
  const struct {
    const char* word;
    Flags flags;
  } cases[] = {
      {"/D", {true, false, false, false, true, false, false}},
      {"-D", {true, false, false, false, true, false, false}},
      {"/B", {false, true, false, false, true, false, false}},
      {"/T", {false, false, true, false, true, false, false}},
      {"/L", {false, false, false, true, true, false, false}},
      {"/P", {false, false, false, false, false, false, false}},
      {"/R", {false, false, false, false, true, true, false}},
      {"-Q", {false, false, false, false, true, false, true}},
      // Unknown words change nothing.
      {"/X", {false, false, false, false, true, false, false}},
      {"/DB", {false, false, false, false, true, false, false}},
      {"D", {false, false, false, false, true, false, false}},
      {"/", {false, false, false, false, true, false, false}},
  };
  for (const auto& c : cases) {
    // A new state for each word, since flags set by an earlier row would otherwise still be on.
    ConverterState state;
    state.inputLine = c.word;
    HandleParameter(state);
    const Flags got{state.directoryMode,
                    state.batchMode,
                    state.options.titleCase,
                    state.options.lookUpOnCdRom,
                    state.options.commentContinuation,
                    state.options.copyAreaComments,
                    state.options.quick};
    EXPECT_EQ(got.directory, c.flags.directory) << c.word;
    EXPECT_EQ(got.batch, c.flags.batch) << c.word;
    EXPECT_EQ(got.title, c.flags.title) << c.word;
    EXPECT_EQ(got.lookUp, c.flags.lookUp) << c.word;
    EXPECT_EQ(got.comment, c.flags.comment) << c.word;
    EXPECT_EQ(got.remarks, c.flags.remarks) << c.word;
    EXPECT_EQ(got.quick, c.flags.quick) << c.word;
  }
}

// Adds nothing to the fixture; the subclass gives these tests a suite name of their own.
class StartUp : public test::ConverterProgramTest {};

TEST_F(StartUp, OnlyTheFirstFiveParametersCountUpperCased) {
  // Empty and unknown words use up a place too. The five that count are "/t", "", "-l", "/p" and
  // "nonsense", which leaves "/r" sixth and "/d" seventh, both ignored. The lower case letters
  // must work as their capitals do.
  StartConverter(converter, {"/t", "", "-l", "/p", "nonsense", "/r", "/d"});
  EXPECT_TRUE(state().options.titleCase);
  EXPECT_TRUE(state().options.lookUpOnCdRom);
  EXPECT_FALSE(state().options.commentContinuation);
  EXPECT_FALSE(state().options.copyAreaComments) << "the sixth parameter";
  EXPECT_FALSE(state().directoryMode) << "the seventh parameter";
  EXPECT_FALSE(state().headerTemplatePresent);
  EXPECT_EQ(state().spinnerPhase, 1);
  EXPECT_EQ(state().skipCount, 0);
  // The text fields start as blanks of their full width, not as empty strings. In the converted
  // listings the area title fills the same 21 columns and a continuation line has 32 blanks after
  // its semicolon.
  EXPECT_EQ(state().areaDescription, std::string(21, ' '));
  EXPECT_EQ(state().descriptionLine1, std::string(56, ' '));
  EXPECT_EQ(state().descriptionLine2, std::string(56, ' '));
  EXPECT_EQ(state().continuationPrefix, std::string(32, ' '));
}

TEST_F(StartUp, NotesTheHeaderTemplate) {
  // The template must exist before StartConverter, which is where its presence is noted.
  dir.Write("tarnohdr.dat", "Header\r\n");
  StartConverter(converter, {});
  EXPECT_TRUE(state().headerTemplatePresent);
  EXPECT_FALSE(state().directoryMode);
  EXPECT_FALSE(state().batchMode);
  EXPECT_TRUE(state().options.commentContinuation);
}

TEST(AnswerInformationRequest, HelpAndVersionBeforeAnythingElse) {
  for (const char* word : {"/?", "-?", "/h", "-H", "--help", "--HELP"}) {
    std::ostringstream out;
    // The result is optional: 0 is the exit code of an answered request, while nullopt means that
    // the run goes on. The request stands second here, so a valid mode word before it must not
    // hide it.
    EXPECT_EQ(AnswerInformationRequest({"/B", word}, out), 0) << word;
    const std::string text = out.str();
    for (const char* needle : {"/D", "/B", "/T", "/L", "/P", "/R", "/Q", "/Z", "TARNOHDR.DAT",
                               "TARNODIR.CFG", "TARNODIR.FAR", "TARNO_DRIVE_"})
      EXPECT_NE(text.find(needle), std::string::npos) << word << " lacks " << needle;
  }
  std::ostringstream version;
  EXPECT_EQ(AnswerInformationRequest({"--version"}, version), 0);
  EXPECT_EQ(version.str(), "tarnodir " + ReleaseText() + "\n");

  std::ostringstream nothing;
  // Only whole words match: "/?x" has a letter too many and "help" lacks its dashes.
  EXPECT_EQ(AnswerInformationRequest({"/B", "/T", "/?x", "help"}, nothing), std::nullopt);
  // The limit of five parameters holds here as well, so a "/?" in sixth place is not seen.
  EXPECT_EQ(AnswerInformationRequest({"1", "2", "3", "4", "5", "/?"}, nothing), std::nullopt);
  EXPECT_EQ(nothing.str(), "");
}

class MainLoop : public test::ConverterProgramTest {};

// The first mode set chooses every run: the disc walk, the directory run, the batch
// run (before any frame or question), the interactive run; the order of the
// parameters plays no part.
TEST_F(MainLoop, TheModeChoosesTheRun) {
  const struct {
    std::vector<std::string> parameters;
    const char* firstQuestion;  // null: none is asked
    int code;
  } cases[] = {
      {{}, "BBS Source Listing  ", 1},
      {{"/B"}, nullptr, 2},  // no TARNODIR.CFG here
      {{"/D", "/B"}, "DOS Directory Path  ", 1},
      {{"/B", "/D"}, "DOS Directory Path  ", 1},
      {{"/B", "/D", "/S"}, "CD-ROM Files Path?  ", 1},
  };
  for (const auto& c : cases) {
    // The guard is needed because front() on an empty vector is undefined. Three rows begin with
    // "/B" and so share the same trace text.
    SCOPED_TRACE(c.parameters.empty() ? "no parameter" : c.parameters.front());
    test::FreshProgram program(clock);
    // No keys are typed, so a run that asks anything meets the end of the input at its first
    // question and ends with code 1. The batch row asks nothing and ends with 2 for the file it
    // cannot find.
    program.keys.Attach(program.console);
    EXPECT_EQ(program.Run(c.parameters), c.code);
    if (c.firstQuestion == nullptr) {
      EXPECT_TRUE(program.keys.prompts.empty());
      EXPECT_EQ(program.screen().RowUtf8(1), "File(s) NOT Found!  Halting Program...");
    } else {
      // Must be an ASSERT, as front() below needs at least one recorded prompt.
      ASSERT_FALSE(program.keys.prompts.empty());
      EXPECT_TRUE(program.keys.prompts.front().starts_with(c.firstQuestion))
          << program.keys.prompts.front();
    }
  }
}

class ConverterEnd : public test::ConverterProgramTest {};

TEST_F(ConverterEnd, TitleRowIsWhiteOnBlueAcrossTheRow) {
  keys.Type("");  // the first prompt meets the end of the input
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(screen().RowUtf8(1), "   TARNODIR " + ReleaseText());
  // 0x1F is background 1 (blue) with foreground 15 (white). The attributes need their own check
  // because the row text compared above carries no trailing blanks.
  EXPECT_TRUE(AllAttributes(screen(), 1, 1, 80, 0x1F));
}

TEST_F(ConverterEnd, EndOfInputAtAPromptClosesTheFilesAndEndsWithOne) {
  dir.Write("source.lst", "A.ZIP 1 01-01-95 x\r\n");
  keys.Type("source.lst\rout.lst\r");  // then nothing at the CD-ROM path
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(note, "the input ended at a prompt");
  EXPECT_FALSE(state().sourceListing.IsOpen());
  EXPECT_FALSE(state().outputListing.IsOpen());
  // No lock is left behind: another writer gets the output at once.
  TextFile again;
  // Zero means that the file was created. The name typed in lower case is used in capitals.
  EXPECT_EQ(again.Create("OUT.LST"), 0);
  EXPECT_EQ(screen().CursorRow(), 24);
  EXPECT_TRUE(screen().CursorVisible());
  EXPECT_EQ(screen().TextColor(), 7);
}

TEST_F(ConverterEnd, StopSignalAtAQuestionEndsTheSameWay) {
  dir.Write("source.lst", "A.ZIP 1 01-01-95 x\r\n");
  // With a header template the area questions are not asked, so four answers are enough to reach
  // "More DIR Files?".
  dir.Write("TARNOHDR.DAT", "H\r\n");
  keys.Type("source.lst\rout.lst\rd:\r0\r");
  keys.Stop();  // at "More DIR Files?": a stop is no answer N
  // The end of the input at this same question would count as N and give code 0; a stop must give
  // 1.
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(note, "stopped by a signal");
  // The listing is kept although the run ends with 1, since its conversion was complete before the
  // question. The template's single line comes out eight times, ahead of the one entry.
  EXPECT_EQ(dir.Read("OUT.LST"), std::string("H\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH\r\nH\r\n") +
                                     "D:\\A.ZIP                1 01-01-95 A.ZIP        x\r\n");
  EXPECT_FALSE(state().headerTemplate.IsOpen());
}

// Each failed open: the screen cleared in light grey, the message on row 1, the cursor
// shown, and the DOS error number as the exit code.
TEST_F(ConverterEnd, FatalOpensHaltWithTheirMessageAndNumber) {
  dir.Write("source.lst", "A.ZIP 1 01-01-95 x\r\n");
  // Gives the table an output name that exists but cannot be opened as a file, which must end as
  // access denied (5).
  dir.MakeDirectory("adir");
  // Keys with one answer fail at the source listing; keys with two open the source and fail at the
  // output. The latter also show that the source, already open by then, is closed on the way out.
  const struct {
    const char* keys;
    int code;
    const char* message;
  } cases[] = {
      {"nosuch.lst\r", 2, "File(s) NOT Found!  Halting Program..."},
      {"nodir\\x.lst\r", 3, "DOS Path NOT Found!  Halting Program..."},
      {"source.lst\rsource.lst\r", 5, "File Access Denied!  Halting Program..."},
      {"source.lst\radir\r", 5, "File Access Denied!  Halting Program..."},
      {"source.lst\rnodir\\out.lst\r", 3, "DOS Path NOT Found!  Halting Program..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Each row needs its own program, because a halt ends the run. The scratch directory is
    // shared, which lets the check after the loop see whether a row damaged the source.
    test::FreshProgram program(clock);
    program.keys.Type(c.keys);
    EXPECT_EQ(program.Run(), c.code);
    const ScreenBuffer& s = program.screen();
    EXPECT_EQ(s.RowUtf8(1), c.message);
    EXPECT_TRUE(AllAttributes(s, 1, 1, 80, 0x07));
    // The title and prompts drawn earlier must be gone, so all the rows below the message are
    // blank.
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.RowUtf8(row), "");
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_FALSE(program.converter.state.sourceListing.IsOpen());
    EXPECT_FALSE(program.converter.state.outputListing.IsOpen());
  }
  // Naming the source again as the output destroyed nothing.
  EXPECT_EQ(dir.Read("source.lst"), "A.ZIP 1 01-01-95 x\r\n");
}

TEST_F(ConverterEnd, OutputThatCannotBeWrittenIsARunTimeError) {
  // Writes to /dev/full fail for lack of space although opening it succeeds, so the error appears
  // only once the listing is written.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "needs /dev/full";
  dir.Write("source.lst", "A.ZIP 1 01-01-95 x\r\n");
  // After the skip count of 0 come an empty area description, y to accept it and n to describing
  // the area. The input then ends at "More DIR Files?", which counts as N, so the run would finish
  // normally if the lost output went unnoticed.
  keys.Type("source.lst\r/dev/full\rd:\r0\r\ryn");
  try {
    Run();
    ADD_FAILURE() << "the lost listing was not reported";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.Number(), 101);
  }
  // The exception leaves Run, yet the files must be closed and the cursor shown just as after a
  // halt.
  EXPECT_FALSE(state().sourceListing.IsOpen());
  EXPECT_FALSE(state().outputListing.IsOpen());
  EXPECT_TRUE(screen().CursorVisible());
}

TEST_F(ConverterEnd, FatalIoErrorWithoutAMessageStillHalts) {
  const struct {
    int code;
    const char* message;
  } cases[] = {{4, ""},
               {6, "Invalid File Handle!  Halting Program..."},
               // An open that fails with an I/O error (a bad disc) gives 100 here; the
               // DOS program's text for 100 was about a missing mask, which is wrong then.
               {100, ""},
               {152, ""}};
  for (const auto& c : cases) {
    // Puts coloured text on the screen first; without it, the checks for a cleared row in
    // attribute 0x07 could pass with nothing having been cleared.
    console.TextColor(14);
    console.Write("something on the screen");
    state().ioErrorCode = std::int16_t(c.code);
    try {
      // Does not return: it throws ProgramHalt with the error code as the exit code, so the next
      // line runs only if that fails.
      FatalIoError(converter);
      ADD_FAILURE() << c.code << " returned";
    } catch (const ProgramHalt& halt) {
      EXPECT_EQ(halt.exitCode, c.code);
    }
    // For a code without a message, row 1 must be blank, which also shows that the text written
    // above was cleared.
    EXPECT_EQ(screen().RowUtf8(1), c.message) << c.code;
    EXPECT_TRUE(AllAttributes(screen(), 1, 1, 80, 0x07)) << c.code;
  }
}

}  // namespace
}  // namespace tarno
