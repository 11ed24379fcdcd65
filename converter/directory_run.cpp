#include "converter/directory_run.h"

#include <string>

#include "common/code_page_437.h"
#include "common/dos_directory.h"
#include "common/text_file.h"
#include "converter/area_prompts.h"
#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/fatal_io_error.h"
#include "converter/interactive_run.h"
#include "converter/listing_header.h"
#include "converter/output_lines.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"
#include "converter/spinner.h"

namespace tarno {
namespace {

constexpr int kEntryPause = 10;  // milliseconds after every written line

// The file's time stamp, read from the open file as DOS did; false when it cannot be
// opened (locked by another program, say), and then the file is left out.
bool ReadTimeStamp(std::string_view dos_path, std::uint32_t& dos_time) {
  TextFile file;
  if (file.OpenRead(dos_path) != 0) return false;
  const bool read = file.GetTime(dos_time) == 0;
  file.Close();
  return read;
}

void ShowEntry(Converter& converter) {
  Console& console = converter.console;
  const ListingEntry& entry = converter.state.entry;
  console.TextBackground(7);
  console.GotoXY(kFieldColumn, kPathRow);
  console.WriteRepeated(' ', kProcessingFieldWidth);
  console.TextColor(1);
  console.GotoXY(kFieldColumn, kPathRow);
  console.Write(entry.name.View());
  console.Write(entry.sizeColumn.View());
  console.Write(entry.dateColumn.View());
  console.WriteLine();
  console.TextBackground(0);
}

}  // namespace

void ListDirectoryEntries(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  DirectorySearch search;
  int result = search.FindFirst(state.sourceListingName.View(), dos_attribute::kArchive);
  while (result == 0) {
    // A stop signal ends the run between entries; what was written stays whole.
    if (console.StopRequested()) HaltForLackOfInput(converter);
    const DirectoryEntry& found = search.Current();
    std::uint32_t dos_time = 0;
    std::string path = std::string(state.cdRomPath.View()) + "\\" + found.name;
    if (found.size != 0 && ReadTimeStamp(path, dos_time)) {
      state.entry.name = PadName(found.name);
      SetSizeAndDate(std::to_string(found.size), DosDateText(dos_time), state.entry);
      WriteDirectoryLine(state, state.cdRomPath.View(), state.entry.name.View(),
                         state.entry.size.View(), state.entry.date.View());
      ShowEntry(converter);
      if (!state.options.quick) console.Pause(kEntryPause);
    }
    StepSpinner(converter);
    result = search.FindNext();
  }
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

  console.TextColor(10);
  console.TextBackground(0);
  console.GotoXY(1, kPromptRow);
  console.ClrEol();
  console.Write("TARNODIR Slicing ...and Dicing!");
  ListDirectoryEntries(converter);

  RestoreCursor(console, state.displayKind);
  CloseWrittenFile(state.outputListing);
  AskForAnotherListing(converter);
}

}  // namespace tarno
