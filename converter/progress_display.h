// SPDX-License-Identifier: MIT
#pragma once
// The progress of a pass: the entry in hand in its field and the spinner. On a
// terminal both are drawn for every entry. Headless nobody sees them before the final
// screen, so only the last of each is drawn, when the pass ends (also when it ends by
// an error): the final screen is the same and no per-entry screen work is spent.

#include <string>

#include "converter/converter_state.h"
#include "converter/screen_layer.h"

namespace tarno {

class ProgressDisplay {
 public:
  ProgressDisplay(Converter& converter, int row) : converter_(converter), row_(row) {}
  ~ProgressDisplay() { Settle(); }
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // state.entry in the field of the row (ShowEntryInField).
  void ShowEntry();
  // One step of the spinner (StepSpinner).
  void Spin();
  // Draws what was held back, in the order it came.
  void Settle();

 private:
  Converter& converter_;
  int row_;
  bool entryHeld_ = false;
  bool spinHeld_ = false;
  char spinCharacter_ = 0;
  int blankColour_ = 0;
  char field_[kProcessingFieldWidth] = {};
  std::size_t fieldLength_ = 0;
};

}  // namespace tarno
