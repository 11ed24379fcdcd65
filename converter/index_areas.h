// SPDX-License-Identifier: MIT
#pragma once
// A master index in a batch run (/I on its listing line): every section of the index,
// from its "path:" line to the next, is an area of its own, with the section's
// directory (its path below the line's CD-ROM path) as CD-ROM path and its heading as
// area title. Entries before the first "path:" line make the area of the line's own
// CD-ROM path, so a listing of name, size and date without sections reads the same way.
// The entries are looked up in their directory for size and date, as with /L, and the
// description is the text after them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

// Why the area of `directory` is passed over: it is the CD-ROM path of a listing line
// other than the one at `line_number` (for a section only), or it already has its
// area; nothing when it is to be made.
std::optional<std::string> AreaPassedOverBecause(const AreaDirectories& areas,
                                                 std::string_view directory,
                                                 std::uint64_t line_number, bool section);
// Converts the listing of state.sourceListingName with the CD-ROM path, title and
// options in hand; `line_number` is its line in TARNODIR.CFG.
void ConvertMasterIndex(Converter& converter, std::uint64_t line_number);

}  // namespace tarno
