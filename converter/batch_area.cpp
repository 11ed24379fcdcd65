// SPDX-License-Identifier: MIT
#include "converter/batch_area.h"

#include <limits>

#include "common/console/colours.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "converter/area_prompts.h"
#include "converter/file_report.h"
#include "converter/listing_header.h"
#include "converter/screen_layer.h"

namespace tarno {

// The number is put in without padding: a mask of DIR?.LST and area 17 give DIR17.LST. A mask
// without "?" leaves maskHead empty, so the number comes first: AREA.LST gives 17AREA.LST.
std::string AreaListingName(const ConverterState& state) {
  return std::string(state.maskHead.View()) + std::to_string(state.areaNumber) +
         std::string(state.maskTail.View());
}

// Call it once per area, since each refusal adds to the count that RefuseUnnumberedAreas reports.
// EndBatchArea sets the flag tested here once 32767 has been used.
bool TakeAreaNumber(ConverterState& state) {
  if (!state.areaNumbersSpent) return true;
  ++state.unnumberedAreas;
  return false;
}

// RunBatch calls this after the last listing line and before CommitBatchOutputs, so the throw
// comes while the outputs are still held.
void RefuseUnnumberedAreas(Converter& converter) {
  ConverterState& state = converter.state;
  if (state.unnumberedAreas == 0) return;
  // Both ends count, hence the + 1: a start at 32766 numbers two areas, 32766 and 32767. The
  // subtraction is done in int, so a negative start does not overflow.
  const std::uint64_t numbered =
      std::uint64_t(std::numeric_limits<std::int16_t>::max() - state.firstAreaNumber) + 1;
  NoteError(state, std::string(kBatchConfigurationName) + " makes " +
                       std::to_string(numbered + state.unnumberedAreas) +
                       " areas, but the area numbers from " +
                       std::to_string(state.firstAreaNumber) + " (DIRS) end at 32767 after " +
                       std::to_string(numbered) + ": split the configuration or start lower");
  ClearPromptRow(converter.console);
  converter.console.WriteLine("TARNODIR Halted: more areas than area numbers ....");
  throw ProgramHalt{dos_error::kArithmeticOverflow, {}};
}

// The three names must already be set, as ParseListingLine does for a plain listing.
void ShowBatchNames(Converter& converter) {
  ConverterState& state = converter.state;
  converter.console.TextColor(kBlue);
  ShowInField(converter, kFieldColumn, kSourceRow, kNameFieldWidth, state.sourceListingName.View());
  ShowInField(converter, kFieldColumn, kOutputRow, kNameFieldWidth, state.outputListingName.View());
  ShowInField(converter, kFieldColumn, kPathRow, kNameFieldWidth, state.cdRomPath.View());
}

void BeginBatchArea(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  // The template is required here, whatever start-up found.
  OpenInputFile(converter, state.headerTemplate, kHeaderTemplateName);
  console.TextColor(kGreen);
  console.TextBackground(kBlack);
  console.GotoXY(1, 2);
  std::string area_line(state.outputListingName.View());
  if (!state.areaTitle.Empty()) area_line += " " + std::string(state.areaTitle.View());
  state.areaList.WriteLine(area_line);
  // The export takes its copy of the title before the next line clears it.
  BeginExportArea(state, std::string(state.areaTitle.View()));
  // ReadListingSection sets a title only from a quoted part, so one left here would pass to the
  // next untitled listing.
  state.areaTitle.Clear();
  CopyHeaderTemplate(converter, true);
}

// The new number reaches outputListingName only when a later call of AreaListingName builds the
// name again.
void EndBatchArea(Converter& converter) {
  ConverterState& state = converter.state;
  state.descriptionState.pendingText.Clear();
  state.entry.description.Clear();
  // The counter is 16 bits wide: past 32767 a number would come round again and
  // name an earlier area's listing.
  if (state.areaNumber == std::numeric_limits<std::int16_t>::max())
    state.areaNumbersSpent = true;
  else
    state.areaNumber = std::int16_t(state.areaNumber + 1);
  BlankHeaderFields(state);
  state.headerTemplate.Close();
  HoldOutputFile(state, state.outputListing, state.outputReplacement,
                 state.outputListingName.View());
  state.areaDirectories.made.emplace(state.cdRomPath.View(), state.outputListingName.View());
}

}  // namespace tarno
