// SPDX-License-Identifier: MIT
#include "converter/directory_run.h"

#include <string>
#include <vector>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "converter/archive_descriptions.h"
#include "converter/area_prompts.h"
#include "converter/cd_rom_lookup.h"
#include "converter/conversion_pass.h"
#include "converter/file_report.h"
#include "converter/interactive_run.h"
#include "converter/listing_header.h"
#include "converter/output_lines.h"
#include "converter/progress_display.h"
#include "converter/report_wrap.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"

namespace tarno {

// The name is split at its first dot, and with no dot substr takes the whole name as the base.
// README.TXT passes with 6 and 3 characters; A.B.C fails because its extension comes out as B.C,
// which still holds a dot; .TXT fails on its empty base and NAME. on its empty extension.
bool IsDosFileName(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  if (name.find(' ') != std::string_view::npos) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 &&
         extension.find('.') == std::string_view::npos;
}

void ListDirectoryEntries(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  ProgressDisplay progress(converter, kPathRow);
  const bool paced = !state.options.quick && !converter.headless;
  const bool from_archives = state.options.archiveDescriptions;
  ResetDescriptionState(state.descriptionState);
  StartListingReport(state.reports);
  BeginExportArea(state, std::string(TrimBlanks(state.areaDescription)));
  std::vector<std::string> description;
  DirectorySearch search;
  // A stop signal ends the run between entries (and after the last one, whose archive's
  // reading it may have ended); the old listing stays.
  auto halt_if_stopped = [&] {
    if (!console.StopRequested()) return;
    progress.Settle();
    NoteStoppedListing(converter);
    HaltForLackOfInput(converter);
  };
  int result = search.FindFirst(state.sourceListingName.View(), dos_attribute::kArchive);
  // A directory that is missing or holds no file gives a listing of its header alone;
  // one that cannot be read is no such directory, and keeps the old listing.
  if (DirectoryUnreadable(result))
    HaltOnUnreadableDirectory(converter, state.cdRomPath.View(), result);
  while (result == 0) {
    halt_if_stopped();
    const DirectoryEntry& found = search.Current();
    std::uint32_t dos_time = 0;
    std::string path = std::string(state.cdRomPath.View()) + "\\" + found.name;
    if (found.size != 0 &&
        (HoldsControlCharacter(found.name) || found.name.find('\t') != std::string::npos)) {
      // A CR LF in an upload's name would add lines to the listing, an ESC steer the
      // terminal of whoever reads it.
      ++state.reports.current.controlNamesLeftOut;
      NoteError(state, Cp437ToUtf8(WithoutControlCharacters(path)) + HostPathNote(path) +
                           ": a control character in its name (shown as ?), left out of the "
                           "listing");
    } else if (found.size != 0 && !IsDosFileName(found.name)) {
      // The server could not find such an entry again by the name the listing gives.
      NoteError(state, Cp437ToUtf8(path) + HostPathNote(path) +
                           ": not a DOS file name, left out of the listing");
    } else if (found.size != 0 && ReadFileTimeStamp(path, dos_time)) {
      state.entry.name = PadName(found.name);
      SetFileSizeAndDate(found.size, dos_time, state.entry);
      ++state.reports.current.entries;
      NoteExportDirectoryFile(state, found.name);
      if (from_archives)
        description =
            TakeArchiveDescription(converter, path, state.reports.current, ExportMemberSlot(state));
      // The size goes whole into the line (the screen field keeps its 8 digits). An
      // archive's description follows it after one blank, cut as a listing's is.
      WriteDirectoryLine(state, state.cdRomPath.View(), state.entry.name.View(),
                         std::to_string(found.size), state.entry.date.View(), !description.empty());
      if (!description.empty()) {
        WriteArchiveDescription(state, description);
        FlushPending(state);
        description.clear();
      }
      progress.ShowEntry();
      if (paced) console.Pause(kEntryPauseMilliseconds);
    }
    progress.Spin();
    result = search.FindNext();
  }
  halt_if_stopped();
  ReportLinksNotFollowed(converter);
  if (state.reports.current.controlNamesLeftOut > 0)
    EmitReportLine(state.reports,
                   std::string(state.outputListingName.View()) + ": " +
                       Count(state.reports.current.controlNamesLeftOut,
                             "name with a control character", "names with control characters") +
                       " left out");
  // Without /Z the run says nothing beyond its listing, as it always did.
  if (from_archives)
    EmitReportLine(state.reports,
                   DirectoryReportLine(state.reports.current, state.outputListingName.View()));
}

void ListDirectory(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  state.quitRequested = false;
  if (state.anotherListing)
    DimDirectoryFields(converter);
  else
    DrawScreenFrame(converter);
  state.anotherListing = false;

  PromptListingName(converter, "DOS Directory Path  ");
  state.sourceListingName = std::string(state.inputLine.View()) + "\\*.*";
  state.cdRomPath = state.inputLine.View();
  HideCursor(console);
  ShowInField(converter, kFieldColumn, kSourceRow, kNameFieldWidth, state.sourceListingName.View());

  PromptOutputListing(converter);

  if (!state.headerTemplatePresent) PromptAreaDescription(converter);
  if (state.describeArea) PromptDescriptionLines(converter);
  WriteListingHeader(converter);

  ShowSlicingMessage(console);
  ListDirectoryEntries(converter);

  RestoreCursor(console, state.displayKind);
  CommitOutputFile(state.outputListing, state.outputReplacement, state.outputListingName.View());
  AskForAnotherListing(converter);
  // With /E, once the run's last listing is in place.
  if (state.quitRequested) WriteAreaExport(converter);
}

}  // namespace tarno
