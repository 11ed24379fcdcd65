// SPDX-License-Identifier: MIT
#pragma once
// The converter's one fixed screen: the frame of the first run, the dimmed fields of
// later runs, the prompt-row entry and the Y/N question.

#include <cstddef>
#include <string_view>

#include "common/console/console.h"
#include "common/text/bounded_text.h"
#include "converter/converter_state.h"

namespace tarno {

// Rows of the screen.
constexpr int kPromptRow = 12;
constexpr int kSourceRow = 15;
constexpr int kOutputRow = 17;
constexpr int kPathRow = 19;
constexpr int kProcessingRow = 21;
constexpr int kFieldColumn = 21;
constexpr int kNameFieldWidth = 40;
constexpr int kProcessingFieldWidth = 30;

// Light green text, the prompt row cleared from column 1, the cursor at its start: how
// every prompt and message of that row begins.
void ClearPromptRow(Console& console);

// The full screen of the first run: template view or area box, and the labels.
void DrawScreenFrame(Converter& converter);
// Start of a later interactive run: the previous names in dark grey over their fields.
void DimPathFields(Converter& converter);
// Start of a later directory run.
void DimDirectoryFields(Converter& converter);

// Asks on the prompt row: the 20-character label, an empty field of `width` cells on
// light grey, then one line read into `text`. The end of the input (or a stop signal)
// ends the program through ProgramHalt.
void PromptEntry(Converter& converter, std::string_view label, int width, BoundedText& text);

// What the end of the input means at a Y/N question.
enum class AtEndOfInput { kHalt, kAnswerNo };
// Reads keys without echo until one is Y or N (either case) and returns 'Y' or 'N'.
// A stop signal always halts.
char AskYesNo(Converter& converter, AtEndOfInput at_end = AtEndOfInput::kHalt);

// Ends the program because no more input will come (end of input, or a stop signal).
[[noreturn]] void HaltForLackOfInput(Converter& converter);

// A label at column 1 of `row` in light green on black, then its empty field of
// `width` cells on light grey; black background afterwards.
void WriteLabelAndField(Console& console, int row, std::string_view label, int width);

// Light green on black: the prompt row cleared, then "TARNODIR Slicing ...and Dicing!".
void ShowSlicingMessage(Console& console);
// The entry in hand in the 30-cell field of `row` (21 in a conversion, 19 in a
// directory run): blanked on light grey, then name, sizeColumn and dateColumn in blue
// on light grey; the cursor goes to the start of the next row.
void ShowEntryInField(Console& console, const ListingEntry& entry, int row);
// The text of that field (name, sizeColumn, dateColumn, at most 30 characters) and its
// drawing, for a display that draws it later.
std::size_t EntryFieldText(const ListingEntry& entry, char (&field)[kProcessingFieldWidth]);
void ShowEntryFieldText(Console& console, std::string_view text, int row);

// Blanks a field at (column, row) on light grey and writes `text` over it in blue;
// black background afterwards.
void ShowInField(Converter& converter, int column, int row, int width, std::string_view text);

}  // namespace tarno
