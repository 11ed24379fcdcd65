#pragma once
// The conversion pass over one source listing, with its progress screen, and the
// skipping of the leading lines before it.

#include "converter/converter_state.h"

namespace tarno {

// Discards state.skipCount lines of state.sourceListing (each through sourceLine).
void SkipLines(Converter& converter);
// Converts the rest of state.sourceListing into state.outputListing.
void ConvertListing(Converter& converter);
// Size and date of state.entry from the file cdRomPath + rawName on the CD-ROM.
void LookUpOnCdRom(ConverterState& state);
// "MM-DD-YY" from a packed DOS time stamp.
std::string DosDateText(std::uint32_t dos_time);

}  // namespace tarno
