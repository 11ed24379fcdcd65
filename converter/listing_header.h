// SPDX-License-Identifier: MIT
#pragma once
// The 8-line header block at the top of every output listing: the template's first
// 8 lines, or the drawn box around the area description.

#include <functional>
#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

// Line 1 to 7 of the drawn box, without the ";" that starts it in a listing: the
// fields filled to their 21 and 56 cells. With blank fields it is also the area box
// of the screen, rows 3 to 9.
std::string HeaderBoxLine(int line, std::string_view area, std::string_view line1,
                          std::string_view line2);

// Opens TARNOHDR.DAT for reading and leaves it open, a failure ignored. Held over the
// create of an output listing, it makes a create of the template itself fail with 5
// (as the open source does) instead of emptying it; the readers reopen it anyway.
void HoldHeaderTemplate(ConverterState& state);
// Reopens state.headerTemplate from its first line (FatalIoError on failure), hands
// the 8 header lines to `each` through sourceLine (a template with fewer lines gives
// its last line again, one without any line gives empty lines), then closes it.
void ReadHeaderTemplate(Converter& converter, const std::function<void(std::string_view)>& each);
// The 8 template lines into state.outputListing, which is flushed. When `screen` is
// set each line is also written to the console with a line end (the batch run).
void CopyHeaderTemplate(Converter& converter, bool screen = false);
// The drawn box: 8 lines from the area description and the two description lines.
void WriteHeaderBox(ConverterState& state);
// The template copy when state.headerTemplatePresent, else the box.
void WriteListingHeader(Converter& converter);

}  // namespace tarno
