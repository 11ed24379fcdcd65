// SPDX-License-Identifier: MIT
#include "converter/progress_display.h"

#include "common/console/colours.h"
#include "converter/screen_layer.h"
#include "converter/spinner.h"

namespace tarno {

void ProgressDisplay::ShowEntry() {
  const ListingEntry& entry = converter_.state.entry;
  if (!converter_.headless) {
    ShowEntryInField(converter_.console, entry, row_);
    return;
  }
  // The field's blanks take the text colour of the moment: the spinner's white once it
  // has stepped (drawn or not), else what the screen has.
  blankColour_ = spinHeld_ ? kWhite : converter_.console.Screen().TextColor();
  // Only the 30 characters the field shows.
  fieldLength_ = EntryFieldText(entry, field_);
  entryHeld_ = true;
}

void ProgressDisplay::Spin() {
  if (!converter_.headless) {
    StepSpinner(converter_);
    return;
  }
  spinCharacter_ = AdvanceSpinner(converter_.state);
  spinHeld_ = true;
}

// In a pass every entry shown is followed by a spinner step, and the two draw on rows
// of their own, so the last of each in this order leaves the screen, its colours and
// its cursor as drawing every one would have.
void ProgressDisplay::Settle() {
  if (entryHeld_) {
    converter_.console.TextColor(blankColour_);
    ShowEntryFieldText(converter_.console, std::string_view(field_, fieldLength_), row_);
  }
  if (spinHeld_) DrawSpinner(converter_.console, spinCharacter_);
  entryHeld_ = spinHeld_ = false;
}

}  // namespace tarno
