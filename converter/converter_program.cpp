// SPDX-License-Identifier: MIT
#include "converter/converter_program.h"

#include <cstdlib>
#include <new>
#include <ostream>

#include "common/console/colours.h"
#include "common/console/title_row.h"
#include "common/system/dos_error.h"
#include "common/system/information_request.h"
#include "common/system/release.h"
#include "common/system/run_time_error.h"
#include "common/text/code_page_437.h"
#include "converter/area_prompts.h"
#include "converter/batch_run.h"
#include "converter/directory_run.h"
#include "converter/disc_configuration.h"
#include "converter/file_report.h"
#include "converter/interactive_run.h"
#include "converter/usage_text.h"

namespace tarno {
namespace {

constexpr std::size_t kContinuationIndent = 32;

// "/X" or "-X" as "/X"; everything else unchanged.
std::string SwitchWord(std::string_view parameter) {
  std::string word(parameter);
  if (!word.empty() && word[0] == '-') word[0] = '/';
  return word;
}

}  // namespace

bool HandleParameter(ConverterState& state) {
  const std::string word = SwitchWord(state.inputLine.View());
  ConversionOptions& options = state.options;
  if (word == "/D")
    state.directoryMode = true;
  else if (word == "/B")
    state.batchMode = true;
  else if (word == "/T")
    options.titleCase = true;
  else if (word == "/L")
    options.lookUpOnCdRom = true;
  else if (word == "/P")
    options.commentContinuation = false;
  else if (word == "/R")
    options.copyAreaComments = true;
  else if (word == "/Q")
    options.quick = true;
  else if (word == "/F")
    options.filesBbsLayout = options.lookUpOnCdRom = true;  // no size or date in the listing
  else if (word == "/X")
    options.leaveOutMissing = true;
  else if (word == "/S")
    state.discWalkMode = true;
  else if (word == "/Z")
    options.archiveDescriptions = true;
  else if (ParseExportSwitch(word, state.areaExport.form))
    ;  // /E, /E:MYSTIC, ...: the areas exported for the BBS packages
  else
    return false;
  return true;
}

void SetStartValues(ConverterState& state) {
  state.skipCount = 0;
  state.spinnerPhase = 1;
  state.headerTemplatePresent = false;
  state.firstEntryShown = false;
  state.directoryMode = state.batchMode = false;
  state.quitRequested = state.anotherListing = state.followOnRun = false;
  state.describeArea = false;
  state.discWalkMode = false;
  state.options = ConversionOptions{};
  BlankHeaderFields(state);
  state.continuationPrefix = std::string(kContinuationIndent, ' ');
}

void StartConverter(Converter& converter, const std::vector<std::string>& parameters) {
  ConverterState& state = converter.state;
  SetStartValues(state);
  // A disc's tree is the disc's: a link in it that leads out (to the sysop's own files)
  // is not followed, unless the sysop whose tree is links to mounted discs says so.
  const char* links = std::getenv("TARNO_LINKS");
  if (links == nullptr || std::string_view(links) != "follow") {
    converter.drives.KeepWithinDrives();
    if (links != nullptr && *links != '\0')
      NoteError(state, "TARNO_LINKS=" + std::string(links) +
                           " is not \"follow\": links that lead out of a drive are not followed");
  }
  // Kept open; every reader opens it again from its first line.
  state.headerTemplatePresent = state.headerTemplate.OpenRead(kHeaderTemplateName) == 0;

  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i].empty()) continue;
    // Ignored as on DOS, but never silently: a mistyped switch would change the run.
    if (i >= kCountedParameters) {
      NoteError(state, "parameter " + Cp437ToUtf8(parameters[i]) +
                           " ignored: only the first five parameters count");
      continue;
    }
    state.inputLine = parameters[i];
    state.inputLine = UpperCased(state.inputLine.View());
    if (!HandleParameter(state))
      NoteError(state, "parameter " + Cp437ToUtf8(parameters[i]) +
                           " is not a switch and is ignored (tarnodir /? lists the switches)");
  }
}

void DrawConverterTitle(Converter& converter) {
  DrawTitleRow(converter.console, "   TARNODIR " + ReleaseText(), kGreen);
}

void RunMainLoop(Converter& converter) {
  ConverterState& state = converter.state;
  while (!state.quitRequested) {
    if (state.discWalkMode)
      WalkDisc(converter);
    else if (state.directoryMode)
      ListDirectory(converter);
    else if (state.batchMode)
      RunBatch(converter);  // in place of the interactive run, before its frame or a question
    else
      InteractiveRun(converter);
  }
}

void EndConverter(Converter& converter) {
  Console& console = converter.console;
  converter.state.headerTemplate.Close();
  console.GotoXY(1, 24);
  console.TextColor(kLightGrey);
  RestoreCursor(console, converter.state.displayKind);
}

void CloseConverterFiles(ConverterState& state) {
  // Each file is closed before its temporary goes.
  for (TextFile* file : {&state.headerTemplate, &state.sourceListing, &state.outputListing,
                         &state.batchConfiguration, &state.areaList}) {
    if (file->IsOpen()) file->Close();
  }
  // An output that did not come to its end leaves the file of its name as it was, and
  // a batch that did not come to its end replaces none of its outputs.
  AbandonBatchOutputs(state);
}

int RunConverter(Converter& converter, const std::vector<std::string>& parameters,
                 std::string* note) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  try {
    console.TextBackground(kBlack);
    console.ClrScr();
    state.displayKind = ProbeDisplayKind(console);
    HideCursor(console);
    StartConverter(converter, parameters);
    DrawConverterTitle(converter);
    RunMainLoop(converter);
    EndConverter(converter);
    return 0;
  } catch (const ProgramHalt& halt) {
    CloseConverterFiles(state);
    if (!halt.note.empty()) {
      if (note != nullptr) *note = halt.note;
      // Input ran out or a stop came: end as an orderly end does, below the screen.
      console.GotoXY(1, 24);
      console.TextColor(kLightGrey);
      console.TextBackground(kBlack);
    }
    RestoreCursor(console, state.displayKind);
    return halt.exitCode;
  } catch (const RunTimeError& error) {
    const RunTimeError named = WithHostPaths(error, state);
    CloseConverterFiles(state);
    RestoreCursor(console, state.displayKind);
    throw named;
  } catch (const std::bad_alloc&) {
    // As DOS ended a program that asked for more memory than there was: error 8. The
    // failed request is usually a big one, so the line and the clean-up find room.
    try {
      NoteError(state, "out of memory: the run ends with DOS error 8 (insufficient memory)");
    } catch (const std::bad_alloc&) {
    }
    CloseConverterFiles(state);
    RestoreCursor(console, state.displayKind);
    return dos_error::kInsufficientMemory;
  }
}

std::optional<int> AnswerInformationRequest(const std::vector<std::string>& parameters,
                                            std::ostream& out) {
  return tarno::AnswerInformationRequest(parameters, kCountedParameters, ConverterUsageText(),
                                         VersionLine("tarnodir"), out);
}

}  // namespace tarno
