// SPDX-License-Identifier: MIT
#include "common/console/title_row.h"

#include "common/console/colours.h"

namespace tarno {

// Sets blue before ClrEol, because the clear fills with the current background, and goes back to
// black only after the text.
void DrawTitleRow(Console& console, std::string_view text, int text_colour_after) {
  console.TextColor(kWhite);
  console.TextBackground(kBlue);
  console.GotoXY(1, 1);
  console.ClrEol();
  console.Write(text);
  console.TextColor(text_colour_after);
  console.TextBackground(kBlack);
}

}  // namespace tarno
