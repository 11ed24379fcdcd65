#pragma once
// The lines of the output listing: entry lines, the two continuation forms, the
// description split into 45-character pieces, and the directory run's lines.

#include <string>
#include <string_view>

#include "common/text_file.h"
#include "converter/converter_state.h"

namespace tarno {

struct DescriptionSplit {
  std::string first;
  std::string remainder;
  bool hasRemainder = false;
};

// Splits a text of more than 45 characters.
DescriptionSplit SplitDescription(std::string_view text);

// Writes through state.outputListing with state.descriptionState and state.options.
void WriteEntryLine(ConverterState& state);  // entry and cdRomPath of the state
void WriteDescription(ConverterState& state, std::string_view text);
void FlushPending(ConverterState& state);
// One whole line of the directory run: path (as typed) "\" name size date name.
void WriteDirectoryLine(ConverterState& state, std::string_view path, std::string_view name,
                        std::string_view size, std::string_view date);
// Clears every flag and the held text (start of a pass).
void ResetDescriptionState(DescriptionState& description);

}  // namespace tarno
