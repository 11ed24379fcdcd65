// SPDX-License-Identifier: MIT
#pragma once
// The progress spinner at column 33 of the prompt row: "/", a horizontal line, "\".

#include <cstdint>

#include "converter/converter_state.h"

namespace tarno {

void StepSpinner(Converter& converter);
// The phase goes on without drawing; the character the step would have drawn.
char AdvanceSpinner(ConverterState& state);
// Draws one spinner character as StepSpinner does (white on black at column 33, row 12).
void DrawSpinner(Console& console, char phase_character);

}  // namespace tarno
