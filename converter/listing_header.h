#pragma once
// The 8-line header block at the top of every output listing: the template's first
// 8 lines, or the drawn box around the area description.

#include "converter/converter_state.h"

namespace tarno {

constexpr const char* kHeaderTemplateName = "TARNOHDR.DAT";

// Opens TARNOHDR.DAT for reading and leaves it open, a failure ignored. Held over the
// create of an output listing, it makes a create of the template itself fail with 5
// (as the open source does) instead of emptying it; the readers reopen it anyway.
void HoldHeaderTemplate(ConverterState& state);
// Reopens state.headerTemplate from its first line (FatalIoError on failure), copies
// 8 lines into state.outputListing through sourceLine (a template without any line
// gives 8 empty lines), flushes the output and closes the template. When `screen` is
// set each line is also written to the console with a line end (the batch run).
void CopyHeaderTemplate(Converter& converter, bool screen = false);
// The drawn box: 8 lines from the area description and the two description lines.
void WriteHeaderBox(ConverterState& state);
// The template copy when state.headerTemplatePresent, else the box.
void WriteListingHeader(Converter& converter);

}  // namespace tarno
