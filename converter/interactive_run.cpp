// SPDX-License-Identifier: MIT
#include "converter/interactive_run.h"

#include "common/text/code_page_437.h"
#include "common/text/integer_syntax.h"
#include "converter/area_prompts.h"
#include "converter/conversion_pass.h"
#include "converter/file_report.h"
#include "converter/listing_header.h"
#include "converter/screen_layer.h"

namespace tarno {
namespace {

constexpr int kSkipFieldWidth = 3;

}  // namespace

void PromptListingName(Converter& converter, std::string_view label) {
  BoundedText& input = converter.state.inputLine;
  do {
    PromptEntry(converter, label, kNameFieldWidth, input);
  } while (input.Length() < kShortestName);
  input = UpperCased(input.View());
}

std::string CdRomPathFromEntry(std::string_view entry) {
  std::string path = UpperCased(entry);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  path.push_back('\\');
  return path;
}

std::optional<std::int16_t> ParseSkipCount(std::string_view entry) {
  if (entry.size() > std::size_t(kSkipFieldWidth)) return std::nullopt;
  const auto value = ParseInteger(entry, IntegerRange::k16Bit);
  // A negative count would skip the whole listing; it is asked again instead.
  if (!value || *value < 0) return std::nullopt;
  return std::int16_t(*value);
}

void PromptListingFiles(Converter& converter) {
  ConverterState& state = converter.state;
  PromptListingName(converter, "BBS Source Listing  ");
  state.sourceListingName = state.inputLine.View();
  OpenInputFile(converter, state.sourceListing, state.sourceListingName.View());
  HideCursor(converter.console);
  ShowInField(converter, kFieldColumn, kSourceRow, kNameFieldWidth, state.sourceListingName.View());

  // The source stays open (and locked) while the output is created, so naming the
  // source again as the output is refused with "File Access Denied!" and loses nothing.
  PromptOutputListing(converter);
}

void PromptOutputListing(Converter& converter) {
  ConverterState& state = converter.state;
  PromptListingName(converter, "Output DIR Listing  ");
  state.outputListingName = state.inputLine.View();
  // The template in use is held open over the create for the same reason.
  if (state.headerTemplatePresent) HoldHeaderTemplate(state);
  CreateOutputFile(converter, state.outputListing, state.outputReplacement,
                   state.outputListingName.View());
  HideCursor(converter.console);
  ShowInField(converter, kFieldColumn, kOutputRow, kNameFieldWidth, state.outputListingName.View());
}

void PromptCdRomPath(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  BoundedText& input = state.inputLine;
  PromptListingName(converter, "CD-ROM Files Path?  ");
  state.cdRomPath = CdRomPathFromEntry(input.View());

  HideCursor(console);
  WriteLabelAndField(console, kPathRow, "CD-ROM Files Path   ", kNameFieldWidth);
  ShowInField(converter, kFieldColumn, kPathRow, kNameFieldWidth, state.cdRomPath.View());
  if (state.followOnRun) return;  // the count of the first run holds

  for (;;) {
    PromptEntry(converter, "Skip Number Lines # ", kSkipFieldWidth, input);
    if (auto count = ParseSkipCount(input.View())) {
      state.skipCount = *count;
      break;
    }
  }
  HideCursor(console);
}

void AskForAnotherListing(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  ClearPromptRow(console);
  console.Write("More DIR Files? Y/N ");
  console.GotoXY(kFieldColumn, kPromptRow);
  if (AskYesNo(converter, AtEndOfInput::kAnswerNo) == 'N') {
    state.quitRequested = true;
    return;
  }
  state.descriptionState.pendingText.Clear();
  state.entry.description.Clear();
  state.anotherListing = true;
  state.followOnRun = true;
  BlankHeaderFields(state);
}

void InteractiveRun(Converter& converter) {
  ConverterState& state = converter.state;
  state.quitRequested = false;
  if (state.anotherListing)
    DimPathFields(converter);
  else
    DrawScreenFrame(converter);
  state.anotherListing = false;

  PromptListingFiles(converter);
  PromptCdRomPath(converter);
  if (!state.headerTemplatePresent) PromptAreaDescription(converter);
  SkipLines(converter);
  if (state.describeArea) PromptDescriptionLines(converter);
  WriteListingHeader(converter);
  if (!ConvertListing(converter)) {
    // A stop cut the listing: it keeps what it held before, and the run ends stopped.
    NoteStoppedListing(converter);
    HaltForLackOfInput(converter);
  }

  RestoreCursor(converter.console, state.displayKind);
  CommitOutputFile(state.outputListing, state.outputReplacement, state.outputListingName.View());
  state.sourceListing.Close();
  AskForAnotherListing(converter);
}

}  // namespace tarno
