#include "converter/directory_run.h"

#include <string>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "converter/area_prompts.h"
#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/interactive_run.h"
#include "converter/listing_header.h"
#include "converter/output_lines.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"
#include "converter/spinner.h"

namespace tarno {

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
    if (found.size != 0 && ReadFileTimeStamp(path, dos_time)) {
      state.entry.name = PadName(found.name);
      SetFileSizeAndDate(found.size, dos_time, state.entry);
      WriteDirectoryLine(state, state.cdRomPath.View(), state.entry.name.View(),
                         state.entry.size.View(), state.entry.date.View());
      ShowEntryInField(console, state.entry, kPathRow);
      if (!state.options.quick) console.Pause(kEntryPauseMilliseconds);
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

  ShowSlicingMessage(console);
  ListDirectoryEntries(converter);

  RestoreCursor(console, state.displayKind);
  CloseWrittenFile(state.outputListing);
  AskForAnotherListing(converter);
}

}  // namespace tarno
