#include "converter/spinner.h"

#include "common/console/colours.h"

namespace tarno {

void StepSpinner(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  static constexpr char kPhases[] = {'/', '\xC4', '\\'};
  // Start-up sets phase 1; a phase out of range (a state never started) begins there.
  if (state.spinnerPhase < 1 || state.spinnerPhase > 3) state.spinnerPhase = 1;
  console.TextColor(kWhite);
  console.TextBackground(kBlack);
  console.GotoXY(33, 12);
  console.Write(kPhases[state.spinnerPhase - 1]);
  state.spinnerPhase = static_cast<std::int16_t>(state.spinnerPhase % 3 + 1);
}

}  // namespace tarno
