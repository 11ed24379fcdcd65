// SPDX-License-Identifier: MIT
#pragma once
// Row 1 as both programs draw it: their name and release in white on blue.

#include <string_view>

#include "common/console/console.h"

namespace tarno {

// White on blue, cursor to column 1, row 1, the row cleared so that all of it turns
// blue, then `text` with the cursor left behind it; last, `text_colour_after` on black.
void DrawTitleRow(Console& console, std::string_view text, int text_colour_after);

}  // namespace tarno
