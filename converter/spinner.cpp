// SPDX-License-Identifier: MIT
#include "converter/spinner.h"

#include "common/console/colours.h"

namespace tarno {

char AdvanceSpinner(ConverterState& state) {
  static constexpr char kPhases[] = {'/', '\xC4', '\\'};
  // Start-up sets phase 1; a phase out of range (a state never started) begins there.
  if (state.spinnerPhase < 1 || state.spinnerPhase > 3) state.spinnerPhase = 1;
  const char c = kPhases[state.spinnerPhase - 1];
  state.spinnerPhase =
      static_cast<std::int16_t>(state.spinnerPhase == 3 ? 1 : state.spinnerPhase + 1);
  return c;
}

void DrawSpinner(Console& console, char phase_character) {
  console.TextColor(kWhite);
  console.TextBackground(kBlack);
  console.GotoXY(33, 12);
  console.Write(phase_character);
}

void StepSpinner(Converter& converter) {
  DrawSpinner(converter.console, AdvanceSpinner(converter.state));
}

}  // namespace tarno
