// SPDX-License-Identifier: MIT
#include "converter/area_prompts.h"

#include <algorithm>

#include "common/console/colours.h"
#include "converter/screen_layer.h"

namespace tarno {
namespace {

// Asks for the header box's texts in rounds of entry, centring, drawing and a Y/N question, and
// leaves the accepted text in the converter state. An entry too long for its field is asked again
// before state or screen is touched. A rejected one is blanked in both first. The field strings
// are kept at full width, so drawing one also overwrites whatever stood in its cells.
constexpr int kAreaColumn = 52, kAreaRow = 4;
constexpr int kDescriptionColumn = 4;

void WriteAt(Console& console, int column, int row, std::string_view text) {
  console.GotoXY(column, row);
  console.Write(text);
}

// "Is Entry Acceptable? (Y/N) " on the prompt row; true for Y.
bool EntryAcceptable(Converter& converter) {
  Console& console = converter.console;
  ClearPromptRow(console);
  RestoreCursor(console, converter.state.displayKind);
  console.Write("Is Entry Acceptable? (Y/N) ");
  // An answer other than Y counts as a rejection and sends the calling loop round again.
  return AskYesNo(converter) == 'Y';
}

// One description line: asked until it fits and the user accepts it.
void PromptDescriptionLine(Converter& converter, std::string_view label, int row,
                           std::string& field) {
  Console& console = converter.console;
  // Larger than the field, so that an entry that is too long can be noticed and refused instead of
  // being cut.
  BoundedText entry(255);
  for (;;) {
    PromptEntry(converter, label, kDescriptionCells, entry);
    if (entry.Length() > std::size_t(kDescriptionCells)) continue;  // refused silently
    CentreIntoField(entry.View(), field, kDescriptionCells, kDescriptionCentre);
    console.TextColor(kYellow);
    WriteAt(console, kDescriptionColumn, row, std::string(kDescriptionCells, ' '));
    WriteAt(console, kDescriptionColumn, row, field);
    if (EntryAcceptable(converter)) return;
    field.assign(kDescriptionCells, ' ');
    WriteAt(console, kDescriptionColumn, row, field);
  }
}

}  // namespace

void CentreIntoField(std::string_view text, std::string& field, int cells, int centre) {
  field.assign(std::size_t(cells), ' ');
  // Cutting the length to cells keeps the upper bound of the clamp below from going negative.
  const int length = std::min<int>(int(text.size()), cells);
  // With 21 cells and centre 11, a text of 5 starts at 11 - 3 = 8 and one of 21 at 11 - 11 = 0.
  // The clamp keeps the whole text inside the field for other centres too.
  const int first = std::clamp(centre - (length + 1) / 2, 0, cells - length);
  field.replace(std::size_t(first), std::size_t(length), text.substr(0, std::size_t(length)));
}

void BlankHeaderFields(ConverterState& state) {
  state.areaDescription.assign(kAreaCells, ' ');
  state.descriptionLine1.assign(kDescriptionCells, ' ');
  state.descriptionLine2.assign(kDescriptionCells, ' ');
}

void PromptAreaDescription(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  BoundedText entry(255);
  for (;;) {
    PromptEntry(converter, "Area Description? : ", kAreaCells, entry);
    if (entry.Length() > std::size_t(kAreaCells)) continue;  // refused silently
    HideCursor(console);
    CentreIntoField(entry.View(), state.areaDescription, kAreaCells, kAreaCentre);
    console.TextColor(kYellow);
    WriteAt(console, kAreaColumn, kAreaRow, std::string(kAreaCells, ' '));
    WriteAt(console, kAreaColumn, kAreaRow, state.areaDescription);
    if (EntryAcceptable(converter)) break;
    state.areaDescription.assign(kAreaCells, ' ');
    WriteAt(console, kAreaColumn, kAreaRow, state.areaDescription);
  }
  ClearPromptRow(console);
  console.Write("Describe Area?  Y/N ");
  console.GotoXY(kFieldColumn, kPromptRow);
  // Set once the description is accepted, so a rejected entry leaves the earlier choice alone.
  state.describeArea = AskYesNo(converter) == 'Y';
  console.TextColor(kLightGreen);
  HideCursor(console);
}

void PromptDescriptionLines(Converter& converter) {
  ConverterState& state = converter.state;
  PromptDescriptionLine(converter, "Description Line #1 ", 6, state.descriptionLine1);
  PromptDescriptionLine(converter, "Description Line #2 ", 7, state.descriptionLine2);
  HideCursor(converter.console);
}

}  // namespace tarno
