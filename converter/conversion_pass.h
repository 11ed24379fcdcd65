// SPDX-License-Identifier: MIT
#pragma once
// The conversion pass over one source listing, with its progress screen, and the
// skipping of the leading lines before it.

#include "converter/converter_state.h"

namespace tarno {

// Discards state.skipCount lines of state.sourceListing (each through sourceLine); a
// source with fewer lines is read to its end, a count below 1 skips nothing.
void SkipLines(Converter& converter);
// Converts the rest of state.sourceListing into state.outputListing, with state.cdRomPath
// and state.options. Shows each entry and the spinner; the first entry of a pass draws
// the progress labels. Pauses 10 ms per entry through the console unless options.quick
// (the file and the screen come out the same). A stop signal ends the pass early, the
// held description still written; the result is then false (true when the source was
// read to its end). Headless there is no pause and the progress shows only the last
// entry. Read and write failures propagate as RunTimeError.
// With options.filesBbsLayout a name alone is an entry too; with options.leaveOutMissing
// an entry whose file is not on the CD-ROM is left out with its continuation lines.
// The counts go to state.reports, whose line for the listing goes out at the end.
bool ConvertListing(Converter& converter);
// How the options convert a listing, for its report line.
ReportMode ReportModeOf(const ConversionOptions& options);

// The pause after every converted entry and every listed file.
constexpr int kEntryPauseMilliseconds = 10;

}  // namespace tarno
