// SPDX-License-Identifier: MIT
#pragma once
// TARNODIR's frame: start-up, the parameters, the title row, the main loop that lets
// one run follow another, and the tidy end.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter_state.h"

namespace tarno {

// Only this many command-line parameters count, as on DOS.
constexpr std::size_t kCountedParameters = 5;

// The values a fresh program starts from (skip count 0, spinner at its first step, every
// flag clear, the switches at their defaults, blank header fields, the continuation
// prefix); the header template counts as absent until StartConverter opens it.
void SetStartValues(ConverterState& state);
// Sets the state of a fresh program, notes whether TARNOHDR.DAT opens, and hands each of
// the first five non-empty parameters, upper-cased in inputLine, to HandleParameter.
// A parameter that is no switch, or one past the fifth, leaves a warning in errorLines.
void StartConverter(Converter& converter, const std::vector<std::string>& parameters);
// Acts on the upper-cased parameter in state.inputLine ("-" stands for "/").
// Unknown words change nothing and give false.
bool HandleParameter(ConverterState& state);
// Row 1, white on blue: "   TARNODIR " and the version text.
void DrawConverterTitle(Converter& converter);
// Lets one run follow another until a run sets quitRequested: the disc walk (/S), the
// directory run (/D), the batch run (/B, which takes the place of the interactive run),
// else the interactive run; the first of them that is set counts.
void RunMainLoop(Converter& converter);
// The orderly end: template closed, light grey, cursor shown at column 1, row 24.
void EndConverter(Converter& converter);
// Closes every converter file that is open, ignoring errors (every way out).
void CloseConverterFiles(ConverterState& state);

// The whole program on a console. Returns the exit code: 0 for an orderly end, the DOS
// error number after a fatal halt, 1 when the input ended or a stop signal came at a
// prompt. A RunTimeError leaves with the files closed, for the caller to report after
// it has given the terminal back. `note`, when given, receives a line for standard
// error about an end for lack of input (empty otherwise).
int RunConverter(Converter& converter, const std::vector<std::string>& parameters,
                 std::string* note = nullptr);

// --help, /?, /H (or -?, -H) and --version among the counted parameters: writes the
// usage or version text to `out` and gives the exit code (0). Nothing otherwise.
std::optional<int> AnswerInformationRequest(const std::vector<std::string>& parameters,
                                            std::ostream& out);

}  // namespace tarno
