// SPDX-License-Identifier: MIT
#pragma once
// The questions for the drawn header box: the area description, whether the area is
// described, and the two description lines, each centred into its fixed field.

#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

constexpr int kAreaCells = 21;
constexpr int kAreaCentre = 11;
constexpr int kDescriptionCells = 56;
constexpr int kDescriptionCentre = 28;

// Writes `text` into `field` (all spaces, `cells` long) so that its first character
// lands at centre - (length + 1) / 2, counting from 0. A text longer than the field
// is cut to it.
void CentreIntoField(std::string_view text, std::string& field, int cells, int centre);

// Asks for state.areaDescription until accepted, then sets state.describeArea.
void PromptAreaDescription(Converter& converter);
// Asks for state.descriptionLine1, then state.descriptionLine2, each until accepted.
void PromptDescriptionLines(Converter& converter);

// Fills the three header fields with spaces (start-up, and before each further run).
void BlankHeaderFields(ConverterState& state);

}  // namespace tarno
