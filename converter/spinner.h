#pragma once
// The progress spinner at column 33 of the prompt row: "/", a horizontal line, "\".

#include "converter/converter_state.h"

namespace tarno {

void StepSpinner(Converter& converter);

}  // namespace tarno
