// SPDX-License-Identifier: MIT
#include "converter/screen_layer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/console/colours.h"
#include "common/text/code_page_437.h"
#include "converter/listing_header.h"

namespace tarno {
namespace {

// The template's first 8 lines on rows 2 to 9.
void ShowHeaderTemplate(Converter& converter) {
  Console& console = converter.console;
  // The lines go out from the cursor's row, not from a set position, so this one line end moves
  // the template down from row 1 to row 2.
  console.WriteLine();
  ReadHeaderTemplate(converter, [&](std::string_view line) { console.WriteLine(line); });
}

// The start of both dimmings: the previous names in dark grey on their light grey
// fields, without blanking first; the colours stay set.
void DimListingNames(Converter& converter) {
  // Only the names' own cells are rewritten. Both callers write their next field in the colours
  // left here, then set the background back to black.
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(kDarkGrey);
  console.TextBackground(kLightGrey);
  console.GotoXY(kFieldColumn, kSourceRow);
  console.Write(state.sourceListingName.View());
  console.GotoXY(kFieldColumn, kOutputRow);
  console.Write(state.outputListingName.View());
}

}  // namespace

// Sets the text colour but not the background, so a caller that needs the row cleared to black
// must set that first, as ShowSlicingMessage does.
void ClearPromptRow(Console& console) {
  console.TextColor(kLightGreen);
  console.GotoXY(1, kPromptRow);
  console.ClrEol();
}

// The field starts wherever the label ends. A label must therefore be exactly 20 characters for
// its field to begin at kFieldColumn, 21, where later writes expect it.
void WriteLabelAndField(Console& console, int row, std::string_view label, int width) {
  console.TextBackground(kBlack);
  console.TextColor(kLightGreen);
  console.GotoXY(1, row);
  console.Write(label);
  console.TextBackground(kLightGrey);
  console.WriteRepeated(' ', width);
  console.TextBackground(kBlack);
}

// The top part is written from the cursor on, so the cursor must be on row 1 at entry. The labels
// below are placed by row and don't depend on how many lines came before.
void DrawScreenFrame(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(kGreen);
  if (state.headerTemplatePresent) {
    ShowHeaderTemplate(converter);
  } else {
    console.WriteLine();
    console.WriteLine();
    // The box of the listing header, its fields still blank.
    for (int line = 1; line <= 7; ++line) console.WriteLine(HeaderBoxLine(line, "", "", ""));
    console.WriteLine();
    console.WriteLine();
  }
  WriteLabelAndField(console, kSourceRow,
                     state.directoryMode ? "DOS Directory Path  " : "BBS Source Listing  ",
                     kNameFieldWidth);
  WriteLabelAndField(console, kOutputRow, "Output DIR Listing  ", kNameFieldWidth);
  // In directory mode row 19 holds the entry in hand instead of a path. The flag lets its label
  // and empty field be drawn only once.
  if (state.directoryMode && !state.firstEntryShown) {
    WriteLabelAndField(console, kPathRow, "Processing File(s)  ", kProcessingFieldWidth);
    state.firstEntryShown = true;
  }
}

void DimPathFields(Converter& converter) {
  Console& console = converter.console;
  DimListingNames(converter);
  console.GotoXY(kFieldColumn, kPathRow);
  console.Write(converter.state.cdRomPath.View());
  console.GotoXY(kFieldColumn, kProcessingRow);
  console.WriteRepeated(' ', kProcessingFieldWidth);
  console.TextBackground(kBlack);
}

// Here row 19 showed entries, so it is blanked across its 30 cells where DimPathFields rewrites a
// path.
void DimDirectoryFields(Converter& converter) {
  Console& console = converter.console;
  DimListingNames(converter);
  console.GotoXY(kFieldColumn, kPathRow);
  console.WriteRepeated(' ', kProcessingFieldWidth);
  console.TextColor(kBlue);
  console.TextBackground(kBlack);
}

// Both causes throw the same halt and differ only in the message. Callers rely on this never
// returning.
void HaltForLackOfInput(Converter& converter) {
  const bool stopped = converter.console.StopRequested();
  throw ProgramHalt{1, stopped ? "stopped by a signal" : "the input ended at a prompt"};
}

void PromptEntry(Converter& converter, std::string_view label, int width, BoundedText& text) {
  Console& console = converter.console;
  ClearPromptRow(console);
  console.Write(label);
  console.TextBackground(kLightGrey);
  console.WriteRepeated(' ', width);
  console.TextColor(kBlue);
  // Writing the blanks moved the cursor to the field's end, so it goes back to the first cell
  // before the line is read.
  console.GotoXY(kFieldColumn, kPromptRow);
  RestoreCursor(console, converter.state.displayKind);
  if (!console.ReadLine(text)) HaltForLackOfInput(converter);
  console.TextColor(kLightGreen);
  console.TextBackground(kBlack);
}

char AskYesNo(Converter& converter, AtEndOfInput at_end) {
  Console& console = converter.console;
  for (;;) {
    const int key = console.ReadKey();
    if (key == kEndOfInput) {
      // A stop signal also arrives as the end of input, so it is ruled out here before the end may
      // count as a No.
      if (at_end == AtEndOfInput::kAnswerNo && !console.StopRequested()) return 'N';
      HaltForLackOfInput(converter);
    }
    // Extended keys are dropped before the cast, since narrowing one to a char could make it look
    // like a letter.
    if (key >= kExtendedKey) continue;
    const char c = UpperAscii(static_cast<char>(key));
    if (c == 'Y' || c == 'N') return c;
  }
}

void ShowSlicingMessage(Console& console) {
  console.TextBackground(kBlack);
  ClearPromptRow(console);
  console.Write("TARNODIR Slicing ...and Dicing!");
}

// The cells are stored directly (the field never wraps, and a name of the host's
// directory shows a control code as its glyph), each once: those the entry leaves
// blank keep the colour the blanking was written in. This runs for every entry.
std::size_t EntryFieldText(const ListingEntry& entry, char (&field)[kProcessingFieldWidth]) {
  // The three texts are at most 12, 9 and 9 characters, which the field holds: each is
  // copied as wide as it can be (its storage holds that many), the next one written from
  // where its text ends.
  static_assert(kNameWidth + (1 + kSizeWidth) + (1 + kDateWidth) == kProcessingFieldWidth);
  std::size_t used = 0;
  auto put = [&](const BoundedText& text, std::size_t widest) {
    std::memcpy(field + used, text.Data(), widest);
    used += std::min(text.Length(), widest);
  };
  put(entry.name, kNameWidth);
  put(entry.sizeColumn, 1 + kSizeWidth);
  put(entry.dateColumn, 1 + kDateWidth);
  return used;
}

void ShowEntryInField(Console& console, const ListingEntry& entry, int row) {
  char field[kProcessingFieldWidth];
  // The view takes only the array's address and the returned length, so the array is filled before
  // the drawing reads it, and characters beyond that length are never shown.
  ShowEntryFieldText(console, std::string_view(field, EntryFieldText(entry, field)), row);
}

void ShowEntryFieldText(Console& console, std::string_view text, int row) {
  constexpr std::size_t kWidth = kProcessingFieldWidth;
  const char* field = text.data();
  const std::size_t used = std::min(text.size(), kWidth);
  // Must be read before the colour turns blue below. ProgressDisplay::Settle sets the text colour
  // just before its call to pass in the colour for these blanks.
  const int blank_colour = console.Screen().TextColor();
  const int cell_row = row - 1;  // cells count from 0
  constexpr int kCellColumn = kFieldColumn - 1;
  console.PutCells(kCellColumn, cell_row, CellAttribute(kBlue, kLightGrey),
                   std::string_view(field, used));
  // A text of 26 characters leaves 4 blanks, starting at cell 20 + 26 = 46.
  if (used < kWidth) {
    static constexpr char kBlanks[kWidth + 1] = "                              ";
    console.PutCells(kCellColumn + static_cast<int>(used), cell_row,
                     CellAttribute(blank_colour, kLightGrey),
                     std::string_view(kBlanks, kWidth - used));
  }
  console.TextBackground(kLightGrey);
  console.TextColor(kBlue);
  console.GotoXY(1, row + 1);
}

// The text is not cut to `width`, so a longer one runs on past the blanked cells.
void ShowInField(Converter& converter, int column, int row, int width, std::string_view text) {
  Console& console = converter.console;
  console.TextBackground(kLightGrey);
  console.GotoXY(column, row);
  console.WriteRepeated(' ', width);
  console.TextColor(kBlue);
  console.GotoXY(column, row);
  console.Write(text);
  console.TextBackground(kBlack);
}

}  // namespace tarno
