// SPDX-License-Identifier: MIT
#include "converter/conversion_pass.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/dos/dos_drives.h"
#include "common/text/blanks.h"
#include "converter/archive_descriptions.h"
#include "converter/cd_rom_lookup.h"
#include "converter/file_report.h"
#include "converter/master_index.h"
#include "converter/output_lines.h"
#include "converter/progress_display.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// The label of the progress field and the message on the prompt row, once a pass.
void ShowProgressLabels(Console& console) {
  WriteLabelAndField(console, kProcessingRow, "Processing File(s)  ", kProcessingFieldWidth);
  ShowSlicingMessage(console);
}

}  // namespace

void SkipLines(Converter& converter) {
  ConverterState& state = converter.state;
  // A negative count would only end after the DOS program's 16-bit counter wrapped
  // (tens of thousands of lines); it skips nothing here.
  for (int counter = 0; counter < state.skipCount; ++counter) {
    if (state.sourceListing.AtEnd()) break;  // the rest of the count reads nothing
    state.sourceListing.ReadLine(state.sourceLine);
  }
}

ReportMode ReportModeOf(const ConversionOptions& options) {
  return ReportMode{.lookedUp = options.lookUpOnCdRom || options.leaveOutMissing,
                    .leftOut = options.leaveOutMissing,
                    .filesBbs = options.filesBbsLayout,
                    .archives = options.archiveDescriptions && options.lookUpOnCdRom};
}

AreaPass::AreaPass(Converter& converter, const ReportMode& mode)
    : converter_(converter),
      mode_(mode),
      progress_(converter, kProcessingRow),
      // Headless nobody waits for the screen: the pause only paces what a user watches.
      paced_(!converter.state.options.quick && !converter.headless) {
  ConverterState& state = converter.state;
  // The CD-ROM may have been changed since the last pass.
  state.cdRomLookUp.Reset();
  StartListingReport(state.reports);
  ResetDescriptionState(state.descriptionState);
  rest_.reserve(BoundedText::kLargest);
  continuation_.reserve(BoundedText::kLargest);
}

void AreaPass::PassedOver(std::string_view cleaned) {
  ListingCounts& counts = converter_.state.reports.current;
  ++counts.passedOver;
  if (LooksLikeAnEntry(cleaned)) ++counts.passedOverLikeEntries;
}

void AreaPass::Subdirectory() {
  ++converter_.state.reports.current.subdirectories;
  inSubdirectory_ = true;
  leavingOut_ = false;
  progress_.Spin();
}

void AreaPass::Continuation(std::string_view text) {
  ConverterState& state = converter_.state;
  ListingCounts& counts = state.reports.current;
  if (inSubdirectory_) {
    ++counts.passedOver;
    return;
  }
  if (leavingOut_) {
    ++counts.continuationsLeftOut;
    return;
  }
  // With /X the text before the first entry (banners, a "path:" line) goes as well.
  if (!entrySeen_ && state.options.leaveOutMissing) {
    ++counts.passedOver;
    return;
  }
  ++counts.continuations;
  NoteExportContinuation(state);
  continuation_.assign(TrimLeadingBlanks(text));
  if (state.options.titleCase) TitleCaseInPlace(continuation_);
  WriteDescription(state, continuation_);
}

void AreaPass::Entry(std::string_view cleaned, bool index_layout) {
  ConverterState& state = converter_.state;
  const ConversionOptions& options = state.options;
  entrySeen_ = true;
  inSubdirectory_ = false;
  ListingReports& reports = state.reports;
  const std::string_view after_name = CutEntryNameView(cleaned, state.entry);
  if (!state.firstEntryShown) {
    ShowProgressLabels(converter_.console);
    state.firstEntryShown = true;
  }
  NoteEntryLine(reports, after_name);
  // A view of the line; a copy only where title-casing changes it.
  std::string_view rest =
      index_layout ? IndexEntryDescription(after_name) : TrimLeadingBlanks(after_name);
  if (options.titleCase) {
    rest_.assign(rest);
    TitleCaseInPlace(rest_);
    rest = rest_;
  }
  // The look-up reads only the name; the held text of the entry before does not
  // depend on it, so it can come before that text is written.
  const bool look_up = index_layout || options.lookUpOnCdRom || options.leaveOutMissing;
  bool by_other_name = false;
  const bool found = !look_up || LookUpOnCdRom(state.cdRomLookUp, state.cdRomPath.View(),
                                               state.entry, &by_other_name);
  // A directory that cannot be read is no empty one: the listing would say every file
  // is missing (and /X leave them out).
  if (look_up && state.cdRomLookUp.ReadError() != 0)
    HaltOnUnreadableDirectory(converter_, state.cdRomLookUp.LastDirectory(),
                              state.cdRomLookUp.ReadError());
  if (!found) {
    if (reports.current.notFound++ == 0) reports.current.firstNotFound = state.entry.rawName.View();
  } else if (by_other_name) {
    ++reports.current.byOtherNames;
  }
  leavingOut_ = options.leaveOutMissing && !found;
  if (leavingOut_) {
    progress_.Spin();
    return;
  }
  FlushPending(state);
  if (index_layout || options.lookUpOnCdRom) {
    state.entry.description = rest;
  } else {
    CutSizeAndDate(rest, state.entry);
  }
  NoteExportEntry(state, index_layout            ? ExportCut::kIndex
                         : options.lookUpOnCdRom ? ExportCut::kAfterName
                                                 : ExportCut::kSizeAndDate);
  // /Z: an entry without a description gets the one inside its file, where the size
  // and date come from the file too (/L, /F, /I).
  const bool from_archives = options.archiveDescriptions && (index_layout || options.lookUpOnCdRom);
  if (from_archives && found && LacksDescription(rest)) {
    path_.assign(state.cdRomPath.View());
    path_.append(state.entry.rawName.View());
    archiveLines_ =
        TakeArchiveDescription(converter_, path_, reports.current, ExportMemberSlot(state));
  }
  progress_.ShowEntry();
  progress_.Spin();
  if (paced_) converter_.console.Pause(kEntryPauseMilliseconds);
  WriteEntryLine(state);
  if (archiveLines_.empty()) {
    WriteDescription(state, state.entry.description.View());
  } else {
    WriteArchiveDescription(state, archiveLines_);
    archiveLines_.clear();
  }
  NoteWrittenEntry(state.reports, state.entry.rawName.View());
}

void AreaPass::Finish(bool stopped, std::uint64_t ctrl_z_line) {
  ConverterState& state = converter_.state;
  ListingCounts& counts = state.reports.current;
  counts.stopped = stopped;
  counts.ctrlZLine = ctrl_z_line;
  FlushPending(state);
  state.descriptionState.entryLineOpen = false;
  state.firstEntryShown = false;
  ReportMode mode = mode_;
  if (mode.lookedUp) mode.naming = DriveNaming(state.cdRomPath.View());
  ReportLinksNotFollowed(converter_);
  FinishListingReport(state.reports, state.outputListingName.View(), mode, state.cdRomPath.View());
}

bool ConvertListing(Converter& converter) {
  ConverterState& state = converter.state;
  const ConversionOptions& options = state.options;
  TextFile& source = state.sourceListing;
  AreaPass pass(converter, ReportModeOf(options));
  // Each line is cleaned from the read buffer into storage of the pass, with no copy
  // of it before; sourceLine gets the last one when the pass ends.
  CleanedLine cleaned_line;
  std::string_view cleaned;
  bool any_line = false;
  // Blank lines need no reading ahead here: a blank line is an ignored line.
  // A stop signal ends the pass early but in order: what is held is still written,
  // so the listing ends with a complete line.
  while (!source.AtEnd() && !converter.console.StopRequested()) {
    bool got = false;
    const std::string_view line = source.NextLine(got);
    state.areaExport.line = source.LinesRead();  // for the export (/E) to read it again
    any_line = true;
    cleaned = CleanListingLine(line, cleaned_line);  // CleanSourceLine, without a copy
    std::string_view text;
    LineClass kind = ClassifyLine(cleaned, text);
    // In the FILES.BBS layout a name alone is an entry without a description.
    if (kind == LineClass::kIgnored && options.filesBbsLayout && !cleaned.empty())
      kind = LineClass::kEntry;
    // The layouts the switches read take a "<DIR>" line for the subdirectory it is;
    // the plain conversion writes it as the entry DOS made of it.
    if (kind == LineClass::kEntry && (options.filesBbsLayout || options.leaveOutMissing) &&
        IsSubdirectoryLine(cleaned)) {
      pass.Subdirectory();
      continue;
    }
    switch (kind) {
      case LineClass::kIgnored: pass.PassedOver(cleaned); break;
      case LineClass::kContinuation: pass.Continuation(text); break;
      case LineClass::kEntry: pass.Entry(cleaned, false); break;
    }
  }
  if (any_line) state.sourceLine = cleaned;
  // A stop during the last line (an archive's reading it ended) cuts the listing too.
  const bool complete = source.AtEnd() && !converter.console.StopRequested();
  pass.Finish(!complete, complete ? source.CtrlZLineWithTextAfter() : 0);
  return complete;
}

}  // namespace tarno
