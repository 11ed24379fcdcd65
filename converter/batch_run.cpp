// SPDX-License-Identifier: MIT
#include "converter/batch_run.h"

#include <string>

#include "common/console/colours.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/description_text.h"
#include "common/text/integer_syntax.h"
#include "common/text/shown_text.h"
#include "converter/batch_area.h"
#include "converter/conversion_pass.h"
#include "converter/file_report.h"
#include "converter/index_areas.h"
#include "converter/listing_header.h"
#include "converter/listing_report.h"
#include "converter/listing_switches.h"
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

// A title or a remark as the area list takes it: one copied from a disc's names may
// hold ESC, and its sequences go whole, its other control characters too.
std::string DroppingControlCharacters(std::string_view text) {
  if (!HoldsControlCharacter(text)) return std::string(text);
  std::string kept;
  ExportLine(text, false, kept);
  return kept;
}

// A mask that would put a control character into the name of every output: the run is
// refused at it, before anything is put in place.
void RefuseControlCharacters(Converter& converter, std::string_view line) {
  ConverterState& state = converter.state;
  NoteError(state,
            std::string(kBatchConfigurationName) + " line " +
                std::to_string(state.batchConfiguration.LinesRead()) +
                " holds a control character (shown as ?): " + WithoutControlCharacters(line));
  ClearPromptRow(converter.console);
  converter.console.WriteLine("TARNODIR Halted: a control character in the MASK ....");
  throw ProgramHalt{dos_error::kInvalidData, {}};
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
    // Other lines above END are comments; the mask names the outputs.
    if (line.starts_with("MASK ") && HoldsControlCharacter(line))
      RefuseControlCharacters(converter, line);
    ParseKeywordLine(state, line);
  }
  return false;
}

// One listing: open, skip, area line, header, conversion, close.
void ConvertBatchListing(Converter& converter) {
  ConverterState& state = converter.state;
  if (!TakeAreaNumber(state)) {
    state.areaTitle.Clear();
    state.areaDirectories.made.emplace(state.cdRomPath.View(), std::string());
    return;
  }
  ShowBatchNames(converter);
  OpenBatchListing(converter);
  BeginBatchArea(converter);
  if (!ConvertListing(converter)) {
    // A stop cut the listing: the run ends as a stopped run and the listing keeps
    // what it held before.
    NoteStoppedListing(converter);
    HaltForLackOfInput(converter);
  }
  EndBatchArea(converter);
  state.sourceListing.Close();
}

// A line of the listing section taken apart: a remark, or a listing with its title
// and switches.
struct SectionLine {
  bool remark = false;
  SwitchedLine switched;
  QuotedLine quoted;
  std::string line;  // upper-cased, without the title and the switches
};

SectionLine SplitSectionLine(std::string_view raw) {
  SectionLine parts;
  const std::string trimmed = TrimValue(raw);
  parts.remark = !trimmed.empty() && trimmed[0] == '>';
  // A remark is text: no switches are taken off it.
  parts.switched = parts.remark ? SwitchedLine{trimmed, {}, {}} : SplitListingSwitches(trimmed);
  parts.quoted = SplitQuotedTitle(parts.switched.line);
  parts.line = UpperCased(parts.quoted.line);
  return parts;
}

// Each listing line's CD-ROM path with its line number, read ahead once for the
// first master index: its sections give way to the directories of other lines.
void ReadLinePaths(ConverterState& state) {
  AreaDirectories& areas = state.areaDirectories;
  if (areas.linesRead) return;
  areas.linesRead = true;
  TextFile configuration;
  if (configuration.OpenRead(kBatchConfigurationName) != 0) return;
  std::string line;
  bool listings = false;
  while (configuration.ReadLine(line)) {
    if (!listings) {
      listings = TrimValue(UpperCased(line)) == "END";
      continue;
    }
    if (line.empty()) continue;
    const SectionLine parts = SplitSectionLine(line);
    if (parts.remark || TrimValue(parts.line).empty()) continue;
    areas.linePaths.emplace(ListingCdRomPath(parts.line), configuration.LinesRead());
  }
}

// The switches of a listing line add to the command line's, for that listing only.
void ApplyListingSwitches(const ListingSwitches& switches, ConversionOptions& options) {
  options.titleCase = options.titleCase || switches.titleCase;
  options.lookUpOnCdRom =
      options.lookUpOnCdRom || switches.lookUpOnCdRom || switches.filesBbsLayout;
  if (switches.plainContinuation) options.commentContinuation = false;
  options.filesBbsLayout = options.filesBbsLayout || switches.filesBbsLayout;
  options.leaveOutMissing = options.leaveOutMissing || switches.leaveOutMissing;
  options.archiveDescriptions = options.archiveDescriptions || switches.archiveDescriptions;
}

void ConvertListingLine(Converter& converter, const ListingSwitches& switches,
                        std::uint64_t line_number) {
  ConverterState& state = converter.state;
  const ConversionOptions options = state.options;
  ApplyListingSwitches(switches, state.options);
  if (switches.masterIndex) {
    ReadLinePaths(state);
    ConvertMasterIndex(converter, line_number);
  } else {
    ConvertBatchListing(converter);
  }
  state.options = options;
}

void ReadListingSection(Converter& converter) {
  ConverterState& state = converter.state;
  while (!state.batchConfiguration.AtEnd()) {
    StepSpinner(converter);
    if (converter.console.StopRequested()) HaltForLackOfInput(converter);
    state.batchConfiguration.ReadLine(state.inputLine);
    const std::string raw(state.inputLine.View());
    if (raw.empty()) continue;
    const SectionLine parts = SplitSectionLine(raw);
    if (parts.remark && state.options.copyAreaComments) {
      // The copy keeps the remark's own spacing and letter case; a quoted part on
      // it is part of the remark, not a title. No control character is copied.
      state.areaList.WriteLine(DroppingControlCharacters(std::string_view(raw).substr(1)));
      continue;
    }
    // A title on a remark or on a line without a listing waits for the next listing.
    if (parts.quoted.hasQuote) state.areaTitle = DroppingControlCharacters(parts.quoted.title);
    if (parts.remark) continue;
    if (TrimValue(parts.line).empty()) continue;  // only a quoted title: nothing to open
    const std::uint64_t line_number = state.batchConfiguration.LinesRead();
    // A source or CD-ROM path with a control character would put it into every entry
    // line of the area: the line makes no area, and the report says so.
    if (HoldsControlCharacter(parts.line) || parts.line.find('\t') != std::string::npos) {
      state.areaTitle.Clear();
      EmitReportLine(state.reports, std::string(kBatchConfigurationName) + " line " +
                                        std::to_string(line_number) +
                                        " passed over: a control character in its names (shown "
                                        "as ?): " +
                                        WithoutControlCharacters(TrimValue(parts.line)));
      continue;
    }
    if (!parts.switched.ignored.empty())
      NoteError(state, IgnoredSwitchesWarning(kBatchConfigurationName, line_number,
                                              parts.switched.ignored));
    ParseListingLine(state, parts.line);
    ConvertListingLine(converter, parts.switched.switches, line_number);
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

std::string ListingCdRomPath(std::string_view text) {
  const std::string line = TrimValue(text);
  const auto space = line.find(' ');
  if (space != std::string::npos) {
    std::string path(TrimLeadingBlanks(std::string_view(line).substr(space + 1)));
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path + "\\";
  }
  const auto slash = line.rfind('\\');
  return slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
}

void ParseListingLine(ConverterState& state, std::string_view text) {
  const std::string line = TrimValue(text);
  state.sourceListingName = std::string_view(line).substr(0, line.find(' '));
  state.cdRomPath = ListingCdRomPath(line);
  state.outputListingName = AreaListingName(state);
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
  // /Q in a batch also keeps the report to what needs a look.
  state.reports.lookOnly = state.options.quick;
  HideCursor(console);
  DrawBatchFields(console);
  // Every input the run needs answers before anything is written: a run that cannot
  // start leaves every file as it was.
  OpenInputFile(converter, state.batchConfiguration, kBatchConfigurationName);
  OpenInputFile(converter, state.headerTemplate, kHeaderTemplateName);
  CreateOutputFile(converter, state.areaList, state.areaListReplacement, kAreaListName);

  if (ReadKeywordSection(converter)) {
    state.firstAreaNumber = state.areaNumber;
    ReadListingSection(converter);
  }

  state.batchConfiguration.Close();
  // A stop that came after the last line was read still replaces nothing.
  if (console.StopRequested()) HaltForLackOfInput(converter);
  RefuseUnnumberedAreas(converter);
  // Every listing is written: they take their names together, the area list last.
  HoldOutputFile(state, state.areaList, state.areaListReplacement, kAreaListName);
  CommitBatchOutputs(state);
  FinishBatchReport(state.reports, ReportModeOf(state.options));
  // With /E, once the listings and the area list are in place.
  WriteAreaExport(converter);
  console.TextBackground(kBlack);
  ClearPromptRow(console);
  console.WriteLine("TARNODIR Done ....");
  DimPathFields(converter);
  state.anotherListing = false;
  state.quitRequested = true;
}

}  // namespace tarno
