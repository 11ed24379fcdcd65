// SPDX-License-Identifier: MIT
#include "converter/batch_run.h"

#include <string>

#include "common/console/colours.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/integer_syntax.h"
#include "converter/area_prompts.h"
#include "converter/conversion_pass.h"
#include "converter/file_report.h"
#include "converter/listing_header.h"
#include "converter/screen_layer.h"
#include "converter/spinner.h"

namespace tarno {
namespace {

// SKIP and DIRS read a signed 16-bit number; anything else, a value outside that
// range included, counts as 0.
std::int16_t KeywordNumber(std::string_view value) {
  return std::int16_t(ParseInteger(value, IntegerRange::k16Bit).value_or(0));
}

void DrawBatchFields(Console& console) {
  WriteLabelAndField(console, kSourceRow, "BBS Source Listing  ", kNameFieldWidth);
  WriteLabelAndField(console, kOutputRow, "Output DIR Listing  ", kNameFieldWidth);
  WriteLabelAndField(console, kPathRow, "CD-ROM Files Path   ", kNameFieldWidth);
}

void ShowBatchNames(Converter& converter) {
  ConverterState& state = converter.state;
  converter.console.TextColor(kBlue);
  ShowInField(converter, kFieldColumn, kSourceRow, kNameFieldWidth, state.sourceListingName.View());
  ShowInField(converter, kFieldColumn, kOutputRow, kNameFieldWidth, state.outputListingName.View());
  ShowInField(converter, kFieldColumn, kPathRow, kNameFieldWidth, state.cdRomPath.View());
}

// Reads the keyword section up to "END"; false when the file ended first.
bool ReadKeywordSection(Converter& converter) {
  ConverterState& state = converter.state;
  while (!state.batchConfiguration.AtEnd()) {
    StepSpinner(converter);
    state.batchConfiguration.ReadLine(state.inputLine);
    const std::string line = TrimValue(UpperCased(state.inputLine.View()));
    if (line.empty()) continue;
    if (line == "END") return true;
    ParseKeywordLine(state, line);
  }
  return false;
}

// One listing: open, skip, area line, header, conversion, close.
void ConvertBatchListing(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  ShowBatchNames(converter);
  OpenBatchListing(converter);
  // The template is required here, whatever start-up found.
  OpenInputFile(converter, state.headerTemplate, kHeaderTemplateName);

  console.TextColor(kGreen);
  console.TextBackground(kBlack);
  console.GotoXY(1, 2);
  std::string area_line(state.outputListingName.View());
  if (!state.areaTitle.Empty()) area_line += " " + std::string(state.areaTitle.View());
  state.areaList.WriteLine(area_line);
  state.areaTitle.Clear();

  CopyHeaderTemplate(converter, true);
  if (!ConvertListing(converter)) {
    // A stop cut the listing: the run ends as a stopped run and the listing keeps
    // what it held before.
    NoteStoppedListing(converter);
    HaltForLackOfInput(converter);
  }

  state.descriptionState.pendingText.Clear();
  state.entry.description.Clear();
  state.areaNumber = std::int16_t(state.areaNumber + 1);
  BlankHeaderFields(state);
  state.headerTemplate.Close();
  CommitOutputFile(state.outputListing, state.outputReplacement, state.outputListingName.View());
  state.sourceListing.Close();
}

void ReadListingSection(Converter& converter) {
  ConverterState& state = converter.state;
  while (!state.batchConfiguration.AtEnd()) {
    StepSpinner(converter);
    if (converter.console.StopRequested()) HaltForLackOfInput(converter);
    state.batchConfiguration.ReadLine(state.inputLine);
    const std::string raw(state.inputLine.View());
    if (raw.empty()) continue;
    QuotedLine quoted = SplitQuotedTitle(TrimValue(raw));
    std::string line = UpperCased(quoted.line);
    const bool remark = !line.empty() && line[0] == '>';
    if (remark && state.options.copyAreaComments) {
      // The copy keeps the remark's own spacing and letter case; a quoted part on
      // it is part of the remark, not a title.
      state.areaList.WriteLine(std::string_view(raw).substr(1));
      continue;
    }
    // A title on a remark or on a line without a listing waits for the next listing.
    if (quoted.hasQuote) state.areaTitle = quoted.title;
    if (remark) continue;
    if (TrimValue(line).empty()) continue;  // only a quoted title: nothing to open
    ParseListingLine(state, line);
    ConvertBatchListing(converter);
  }
}

}  // namespace

std::string TrimValue(std::string_view value) { return std::string(TrimBlanks(value)); }

void ParseKeywordLine(ConverterState& state, std::string_view line) {
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return;  // a keyword without a value
  const std::string_view keyword = line.substr(0, space);
  const std::string value = TrimValue(line.substr(space + 1));
  if (keyword == "SKIP") {
    // A negative count would skip every listing whole; it counts as 0.
    const std::int16_t count = KeywordNumber(value);
    state.skipCount = count < 0 ? std::int16_t{0} : count;
  } else if (keyword == "DIRS") {
    state.areaNumber = KeywordNumber(value);
  } else if (keyword == "MASK") {
    const auto mark = value.find('?');
    if (mark == std::string::npos) {
      state.maskHead.Clear();
      state.maskTail = value;
    } else {
      state.maskHead = std::string_view(value).substr(0, mark);
      state.maskTail = std::string_view(value).substr(mark + 1);
    }
  }
}

void ParseListingLine(ConverterState& state, std::string_view text) {
  const std::string line = TrimValue(text);
  const auto space = line.find(' ');
  if (space != std::string::npos) {
    state.sourceListingName = std::string_view(line).substr(0, space);
    std::string path(TrimLeadingBlanks(std::string_view(line).substr(space + 1)));
    if (!path.empty() && path.back() == '\\') path.pop_back();
    state.cdRomPath = path + "\\";
  } else {
    state.sourceListingName = line;
    const auto slash = line.rfind('\\');
    state.cdRomPath = slash == std::string::npos ? std::string_view()
                                                 : std::string_view(line).substr(0, slash + 1);
  }
  state.outputListingName = std::string(state.maskHead.View()) + std::to_string(state.areaNumber) +
                            std::string(state.maskTail.View());
}

QuotedLine SplitQuotedTitle(std::string_view line) {
  QuotedLine result;
  const auto quote = line.find('"');
  if (quote == std::string_view::npos) {
    result.line = line;
    return result;
  }
  result.hasQuote = true;
  result.line = line.substr(0, quote);
  std::string_view title = line.substr(quote + 1);
  if (!title.empty()) title.remove_suffix(1);  // the closing quote, or what stands there
  result.title = title;
  return result;
}

void OpenBatchListing(Converter& converter) {
  ConverterState& state = converter.state;
  OpenInputFile(converter, state.sourceListing, state.sourceListingName.View());
  // The source, TARNODIR.CFG and the template stay open here, so an output that is any
  // of them (or the area list) is refused with "File Access Denied!" and destroys nothing.
  HoldHeaderTemplate(state);
  CreateOutputFile(converter, state.outputListing, state.outputReplacement,
                   state.outputListingName.View());
  SkipLines(converter);
}

void RunBatch(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  state.areaNumber = 1;
  HideCursor(console);
  DrawBatchFields(console);
  // Every input the run needs answers before anything is written: a run that cannot
  // start leaves every file as it was.
  OpenInputFile(converter, state.batchConfiguration, kBatchConfigurationName);
  OpenInputFile(converter, state.headerTemplate, kHeaderTemplateName);
  CreateOutputFile(converter, state.areaList, state.areaListReplacement, kAreaListName);

  if (ReadKeywordSection(converter)) ReadListingSection(converter);

  state.batchConfiguration.Close();
  CommitOutputFile(state.areaList, state.areaListReplacement, kAreaListName);
  FinishBatchReport(state.reports, ReportModeOf(state.options));
  console.TextBackground(kBlack);
  ClearPromptRow(console);
  console.WriteLine("TARNODIR Done ....");
  DimPathFields(converter);
  state.anotherListing = false;
  state.quitRequested = true;
}

}  // namespace tarno
