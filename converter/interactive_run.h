// SPDX-License-Identifier: MIT
#pragma once
// One conversion driven from the prompt row: the two listing names, the CD-ROM path,
// the skip count on the first run, the header, the pass, and "More DIR Files?".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

// One run; with batchMode set the main loop runs the batch run in its place.
void InteractiveRun(Converter& converter);
// Asks for, stores and opens the source listing and creates the output listing.
void PromptListingFiles(Converter& converter);
// Asks for cdRomPath and, on the first run only, for skipCount.
void PromptCdRomPath(Converter& converter);
// Asks with a 40-cell field until inputLine has at least two characters, then
// upper-cases it.
void PromptListingName(Converter& converter, std::string_view label);
// "Output DIR Listing  ": asks for the name, creates the listing (FatalIoError on
// failure) and shows the name on row 17. Used by the directory run too.
void PromptOutputListing(Converter& converter);
// "More DIR Files? Y/N ": N ends the program, Y prepares the next run. The end of
// the input counts as N.
void AskForAnotherListing(Converter& converter);

// The CD-ROM path of a typed entry: upper-cased, one trailing "\" dropped, one added.
std::string CdRomPathFromEntry(std::string_view entry);
// A typed skip count: at most 3 characters, the whole a number that is not negative.
std::optional<std::int16_t> ParseSkipCount(std::string_view entry);

// Entries shorter than this are refused at the name and path prompts.
constexpr std::size_t kShortestName = 2;

}  // namespace tarno
