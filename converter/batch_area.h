// SPDX-License-Identifier: MIT
#pragma once
// One area of a batch run: an output listing named from MASK and the area number, its
// line in TARNODIR.FAR, the header copied from the template above its entries. A
// listing line makes one area; a master index one for each of its sections.

#include <string>

#include "converter/converter_state.h"

namespace tarno {

// maskHead, the decimal areaNumber, maskTail.
std::string AreaListingName(const ConverterState& state);
// True when the next area has a number left; otherwise it is counted among those
// without one, and the caller makes nothing of it but notes its directory as done.
bool TakeAreaNumber(ConverterState& state);
// The run's refusal when some areas got no number: the count, and nothing replaced.
void RefuseUnnumberedAreas(Converter& converter);
// The source, output and CD-ROM path in their fields.
void ShowBatchNames(Converter& converter);
// Once the output listing is created: the area line (outputListingName and the title
// in hand, which is used up) and the header block from the template, which is
// required here.
void BeginBatchArea(Converter& converter);
// Closes the template and the output, which waits for the end of the batch to take
// its name; the area's directory is noted as done, and the next area takes the next
// number.
void EndBatchArea(Converter& converter);

}  // namespace tarno
