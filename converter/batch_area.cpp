// SPDX-License-Identifier: MIT
#include "converter/batch_area.h"

#include "common/console/colours.h"
#include "converter/area_prompts.h"
#include "converter/file_report.h"
#include "converter/listing_header.h"
#include "converter/screen_layer.h"

namespace tarno {

std::string AreaListingName(const ConverterState& state) {
  return std::string(state.maskHead.View()) + std::to_string(state.areaNumber) +
         std::string(state.maskTail.View());
}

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
  BeginExportArea(state, std::string(state.areaTitle.View()));
  state.areaTitle.Clear();
  CopyHeaderTemplate(converter, true);
}

void EndBatchArea(Converter& converter) {
  ConverterState& state = converter.state;
  state.descriptionState.pendingText.Clear();
  state.entry.description.Clear();
  state.areaNumber = std::int16_t(state.areaNumber + 1);
  BlankHeaderFields(state);
  state.headerTemplate.Close();
  CommitOutputFile(state.outputListing, state.outputReplacement, state.outputListingName.View());
  state.areaDirectories.made.emplace(state.cdRomPath.View(), state.outputListingName.View());
}

}  // namespace tarno
