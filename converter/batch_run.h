// SPDX-License-Identifier: MIT
#pragma once
// The batch run: converts every listing that TARNODIR.CFG names, without a prompt,
// and writes the area list TARNODIR.FAR.

#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

// The whole batch; sets quitRequested, so the program ends after it.
void RunBatch(Converter& converter);
// One line of the keyword section (upper-cased and trimmed): SKIP, DIRS or MASK with
// a value; anything else is ignored.
void ParseKeywordLine(ConverterState& state, std::string_view line);
// Without leading and trailing spaces.
std::string TrimValue(std::string_view value);
// The CD-ROM path a listing line gives (quoted part and switches removed): the text
// after its first blank with one "\" at its end, else the directory of the source.
std::string ListingCdRomPath(std::string_view text);
// One listing line (quoted part already removed, upper-cased): sets
// sourceListingName, cdRomPath and outputListingName.
void ParseListingLine(ConverterState& state, std::string_view text);
// Opens the source listing, creates the output listing (FatalIoError on failure) and
// skips the leading source lines.
void OpenBatchListing(Converter& converter);

// A listing-section line split at its first double quote: the text before it, and
// the title (the text after it without its last character).
struct QuotedLine {
  std::string line;
  std::string title;
  bool hasQuote = false;
};
QuotedLine SplitQuotedTitle(std::string_view line);

}  // namespace tarno
