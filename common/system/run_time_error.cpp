// SPDX-License-Identifier: MIT
#include "common/system/run_time_error.h"

#include <unistd.h>

#include "common/system/dos_error.h"
#include "common/system/journal_stream.h"
#include "common/text/code_page_437.h"

namespace tarno {

// The base class is built before the members, so its message has copied `what` by the time the
// text is moved into what_.
RunTimeError::RunTimeError(int number, std::string what)
    : std::runtime_error("run-time error " + std::to_string(number) + " " + what),
      number_(number),
      what_(std::move(what)) {}

std::string RunTimeErrorText(const char* program, const RunTimeError& error) {
  // A null or empty program name leaves out the name and its colon, so the text starts at
  // "run-time error".
  std::string text = program != nullptr ? program : "";
  if (!text.empty()) text += ": ";
  text.append("run-time error ").append(std::to_string(error.Number()));
  text.append(" (").append(dos_error::Describe(error.Number())).append(")");
  if (!error.What().empty()) {
    text.push_back(' ');
    text.append(Cp437ToUtf8(error.What()));  // names are code page 437 bytes
  }
  return text;
}

int ReportRunTimeError(const char* program, const RunTimeError& error) {
  // One write(2): no stdio buffer that a later exit might lose.
  WriteStreamLine(STDERR_FILENO, RunTimeErrorText(program, error), LinePriority::kError);
  // The largest number in dos_error.h is 152, which fits the eight bits an exit status keeps.
  return error.Number();
}

}  // namespace tarno
