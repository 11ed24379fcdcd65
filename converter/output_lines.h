// SPDX-License-Identifier: MIT
#pragma once
// The lines of the output listing: entry lines, the two continuation forms, the
// description split into 45-character pieces, and the directory run's lines.

#include <string>
#include <string_view>

#include "common/dos/text_file.h"
#include "converter/converter_state.h"

namespace tarno {

struct DescriptionSplit {
  std::string first;
  std::string remainder;
  bool hasRemainder = false;
};

// The most description text that one line carries after a split.
constexpr std::size_t kSegmentWidth = 45;
// The longest start of an entry line, and the longest directory line.
constexpr std::size_t kLineTextWidth = 255;

// Splits a text of more than 45 characters.
DescriptionSplit SplitDescription(std::string_view text);
// The same as views into `text` (no allocation): the first part of at most 45
// characters and the remainder without leading spaces (empty when there is none).
struct SplitPieces {
  std::string_view first;
  std::string_view remainder;
};
SplitPieces SplitDescriptionPieces(std::string_view text);
// A continuation line: ";" + continuationPrefix + segment, or "!>" + segment.
void WriteContinuationLine(ConverterState& state, std::string_view segment);

// Writes through state.outputListing with state.descriptionState and state.options.
// The start of an entry line (path to the second name, at most 255 characters), no line end.
void WriteEntryLine(ConverterState& state);  // entry and cdRomPath of the state
// Joins the text to what is held and writes what a line can take: text over 45
// characters is split, its first part closing the open entry line or going on a
// continuation line; the rest is held. Held text that would pass 255 characters is
// not cut: further segments go out first, so no word is lost.
void WriteDescription(ConverterState& state, std::string_view text);
// Writes what is held (before the next entry line and at the end of a pass); an open
// entry line always gets its line end.
void FlushPending(ConverterState& state);
// One whole line of the directory run: path (as typed) "\" name size date name. With
// `description_follows` the line is left open, as an entry line, for WriteDescription.
void WriteDirectoryLine(ConverterState& state, std::string_view path, std::string_view name,
                        std::string_view size, std::string_view date,
                        bool description_follows = false);
// Clears every flag and the held text (start of a pass).
void ResetDescriptionState(DescriptionState& description);

}  // namespace tarno
