#include "converter/screen_layer.h"

#include <string>

#include "common/code_page_437.h"
#include "converter/fatal_io_error.h"
#include "converter/listing_header.h"

namespace tarno {
namespace {

// The area box of the screen (no template): rows 3 to 9, in code page 437 lines.
std::string AreaBoxRow(int row) {
  auto run = [](char c, int n) { return std::string(std::size_t(n), c); };
  switch (row) {
    case 3: return run(' ', 49) + '\xDA' + run('\xC4', 23) + '\xBF';
    case 4: return '\xC9' + run('\xCD', 48) + '\xB5' + run(' ', 23) + '\xB3';
    case 5:
      return '\xBA' + run(' ', 48) + '\xC0' + run('\xC4', 11) + '\xD2' + run('\xC4', 11) + '\xD9';
    case 9: return '\xC8' + run('\xCD', 60) + '\xBC';
    default: return '\xBA' + run(' ', 60) + '\xBA';  // rows 6 to 8
  }
}

// The template's first 8 lines on rows 2 to 9. A short template shows its last line
// again; one without any line shows empty rows.
void ShowHeaderTemplate(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.WriteLine();
  state.ioErrorCode = std::int16_t(state.headerTemplate.OpenRead(kHeaderTemplateName));
  if (state.ioErrorCode != 0) FatalIoError(converter);
  if (state.headerTemplate.AtEnd()) state.sourceLine.Clear();
  for (int i = 0; i < 8; ++i) {
    if (!state.headerTemplate.AtEnd()) state.headerTemplate.ReadLine(state.sourceLine);
    console.WriteLine(state.sourceLine.View());
  }
  state.headerTemplate.Close();
}

void WriteLabelAndField(Console& console, int row, std::string_view label, int width) {
  console.TextBackground(0);
  console.TextColor(10);
  console.GotoXY(1, row);
  console.Write(label);
  console.TextBackground(7);
  console.WriteRepeated(' ', width);
  console.TextBackground(0);
}

}  // namespace

void DrawScreenFrame(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(2);
  if (state.headerTemplatePresent) {
    ShowHeaderTemplate(converter);
  } else {
    console.WriteLine();
    console.WriteLine();
    for (int row = 3; row <= 9; ++row) console.WriteLine(AreaBoxRow(row));
    console.WriteLine();
    console.WriteLine();
  }
  if (state.directoryMode) {
    WriteLabelAndField(console, kSourceRow, "DOS Directory Path  ", kNameFieldWidth);
    WriteLabelAndField(console, kOutputRow, "Output DIR Listing  ", kNameFieldWidth);
    if (!state.firstEntryShown) {
      WriteLabelAndField(console, kPathRow, "Processing File(s)  ", kProcessingFieldWidth);
      state.firstEntryShown = true;
    }
  } else {
    WriteLabelAndField(console, kSourceRow, "BBS Source Listing  ", kNameFieldWidth);
    WriteLabelAndField(console, kOutputRow, "Output DIR Listing  ", kNameFieldWidth);
  }
  console.TextBackground(0);
}

void DimPathFields(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(8);
  console.TextBackground(7);
  console.GotoXY(kFieldColumn, kSourceRow);
  console.Write(state.sourceListingName.View());
  console.GotoXY(kFieldColumn, kOutputRow);
  console.Write(state.outputListingName.View());
  console.GotoXY(kFieldColumn, kPathRow);
  console.Write(state.cdRomPath.View());
  console.GotoXY(kFieldColumn, kProcessingRow);
  console.WriteRepeated(' ', kProcessingFieldWidth);
  console.TextBackground(0);
}

void DimDirectoryFields(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  console.TextColor(8);
  console.TextBackground(7);
  console.GotoXY(kFieldColumn, kSourceRow);
  console.Write(state.sourceListingName.View());
  console.GotoXY(kFieldColumn, kOutputRow);
  console.Write(state.outputListingName.View());
  console.GotoXY(kFieldColumn, kPathRow);
  console.WriteRepeated(' ', kProcessingFieldWidth);
  console.TextColor(1);
  console.TextBackground(0);
}

void HaltForLackOfInput(Converter& converter) {
  const bool stopped = converter.console.StopRequested();
  throw ConverterHalt{1, stopped ? "stopped by a signal" : "the input ended at a prompt"};
}

void PromptEntry(Converter& converter, std::string_view label, int width, BoundedText& text) {
  Console& console = converter.console;
  console.TextColor(10);
  console.GotoXY(1, kPromptRow);
  console.ClrEol();
  console.Write(label);
  console.TextBackground(7);
  console.WriteRepeated(' ', width);
  console.TextColor(1);
  console.GotoXY(kFieldColumn, kPromptRow);
  RestoreCursor(console, converter.state.displayKind);
  if (!console.ReadLine(text)) HaltForLackOfInput(converter);
  console.TextColor(10);
  console.TextBackground(0);
}

char AskYesNo(Converter& converter, AtEndOfInput at_end) {
  Console& console = converter.console;
  for (;;) {
    const int key = console.ReadKey();
    if (key == kEndOfInput) {
      if (at_end == AtEndOfInput::kAnswerNo && !console.StopRequested()) return 'N';
      HaltForLackOfInput(converter);
    }
    if (key >= kExtendedKey) continue;
    const char c = UpperAscii(static_cast<char>(key));
    if (c == 'Y' || c == 'N') return c;
  }
}

void ShowInField(Converter& converter, int column, int row, int width, std::string_view text) {
  Console& console = converter.console;
  console.TextBackground(7);
  console.GotoXY(column, row);
  console.WriteRepeated(' ', width);
  console.TextColor(1);
  console.GotoXY(column, row);
  console.Write(text);
  console.TextBackground(0);
}

}  // namespace tarno
