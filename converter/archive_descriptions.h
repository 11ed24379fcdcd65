// SPDX-License-Identifier: MIT
#pragma once
// Descriptions from inside the archives (/Z): the FILE_ID.DIZ (else DESC.SDI) of each
// archive a directory run lists, and of each file whose listing entry carries no
// description, written as a listing's description is.

#include <string>
#include <string_view>
#include <vector>

#include "common/dos/archive_description.h"
#include "converter/converter_state.h"

namespace tarno {

// True when the text after an entry's name holds no description: nothing, or a size,
// a date or both (a listing that gives only those columns).
bool LacksDescription(std::string_view after_name);

// The description lines inside the file at dos_path, counted in `counts` (taken, or
// an archive not read); empty when the file is no archive, holds no description or
// cannot be read. With `member`, the member's own bytes go there too (for the export).
// The archive is read in the run's reading process; a stop ends the reading.
std::vector<std::string> TakeArchiveDescription(Converter& converter, std::string_view dos_path,
                                                ListingCounts& counts,
                                                std::string* member = nullptr);

// Writes the lines as the description of the entry line just started: the first as
// its description, the others as continuation text, each title-cased with /T.
void WriteArchiveDescription(ConverterState& state, std::vector<std::string>& lines);

}  // namespace tarno
