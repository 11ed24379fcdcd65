// SPDX-License-Identifier: MIT
#include "converter/conversion_pass.h"

#include <string>
#include <vector>

#include "common/text/blanks.h"
#include "converter/archive_descriptions.h"
#include "converter/cd_rom_lookup.h"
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

bool ConvertListing(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  const ConversionOptions& options = state.options;
  TextFile& source = state.sourceListing;
  ListingReports& reports = state.reports;
  ListingCounts& counts = reports.current;
  const bool look_up = options.lookUpOnCdRom || options.leaveOutMissing;
  // /Z: an entry without a description gets the one inside its file, where the size
  // and date come from the file too (/L, /F). A master-index run (/I) whose entries are
  // looked up on the CD-ROM joins here, by its switch, and in ReportModeOf.
  const bool from_archives = options.archiveDescriptions && options.lookUpOnCdRom;
  std::vector<std::string> archive_lines;
  std::string path;
  // Set while an entry that is not on the CD-ROM is left out: its continuation lines go too.
  bool leaving_out = false;

  // The CD-ROM may have been changed since the last pass.
  state.cdRomLookUp.Reset();
  StartListingReport(reports);
  ResetDescriptionState(state.descriptionState);
  // Buffers kept for the whole pass, so a line costs no allocation.
  std::string cleaned;
  std::string rest;
  std::string continuation;
  cleaned.reserve(BoundedText::kLargest);
  rest.reserve(BoundedText::kLargest);
  continuation.reserve(BoundedText::kLargest);
  ProgressDisplay progress(converter, kProcessingRow);
  // Headless nobody waits for the screen: the pause only paces what a user watches.
  const bool paced = !options.quick && !converter.headless;

  // Blank lines need no reading ahead here: a blank line is an ignored line.
  // A stop signal ends the pass early but in order: what is held is still written,
  // so the listing ends with a complete line.
  while (!source.AtEnd() && !console.StopRequested()) {
    source.ReadLine(state.sourceLine);
    CleanSourceLine(state.sourceLine.View(), cleaned);
    state.sourceLine = cleaned;

    std::string_view text;
    LineClass kind = ClassifyLine(cleaned, text);
    // In the FILES.BBS layout a name alone is an entry without a description.
    if (kind == LineClass::kIgnored && options.filesBbsLayout && !cleaned.empty())
      kind = LineClass::kEntry;
    switch (kind) {
      case LineClass::kIgnored: ++counts.passedOver; break;
      case LineClass::kContinuation:
        if (leaving_out) {
          ++counts.continuationsLeftOut;
          break;
        }
        ++counts.continuations;
        continuation.assign(TrimLeadingBlanks(text));
        if (options.titleCase) TitleCaseInPlace(continuation);
        WriteDescription(state, continuation);
        break;
      case LineClass::kEntry: {
        const std::string_view after_name = CutEntryNameView(cleaned, state.entry);
        if (!state.firstEntryShown) {
          ShowProgressLabels(console);
          state.firstEntryShown = true;
        }
        NoteEntryLine(reports, after_name);
        rest.assign(TrimLeadingBlanks(after_name));
        if (options.titleCase) TitleCaseInPlace(rest);
        // The look-up reads only the name; the held text of the entry before does not
        // depend on it, so it can come before that text is written.
        const bool found =
            !look_up || LookUpOnCdRom(state.cdRomLookUp, state.cdRomPath.View(), state.entry);
        if (!found) ++counts.notFound;
        leaving_out = options.leaveOutMissing && !found;
        if (leaving_out) {
          progress.Spin();
          break;
        }
        FlushPending(state);
        if (options.lookUpOnCdRom) {
          state.entry.description = rest;
        } else {
          CutSizeAndDate(rest, state.entry);
        }
        if (from_archives && found && LacksDescription(rest)) {
          path.assign(state.cdRomPath.View());
          path.append(state.entry.rawName.View());
          archive_lines = TakeArchiveDescription(path, counts);
        }
        progress.ShowEntry();
        progress.Spin();
        if (paced) console.Pause(kEntryPauseMilliseconds);
        WriteEntryLine(state);
        if (archive_lines.empty()) {
          WriteDescription(state, state.entry.description.View());
        } else {
          WriteArchiveDescription(state, archive_lines);
          archive_lines.clear();
        }
        NoteWrittenEntry(reports, state.entry.rawName.View());
        break;
      }
    }
  }
  const bool complete = source.AtEnd();
  counts.stopped = !complete;
  FlushPending(state);
  state.descriptionState.entryLineOpen = false;
  state.firstEntryShown = false;
  FinishListingReport(reports, state.outputListingName.View(), ReportModeOf(options),
                      state.cdRomPath.View());
  return complete;
}

}  // namespace tarno
