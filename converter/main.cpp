// SPDX-License-Identifier: MIT
// tarnodir: the listing converter.
#include <iostream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/console/console_factory.h"
#include "common/system/clock.h"
#include "common/system/run_time_error.h"
#include "common/text/shown_text.h"
#include "converter/converter_program.h"

int main(int argc, char** argv) {
  using namespace tarno;
  const std::vector<std::string> parameters(argv + 1, argv + argc);
  // Answered before the screen is touched.
  if (auto code = AnswerInformationRequest(parameters, std::cout)) return *code;

  SystemClock clock;
  auto session = OpenConsole(
      clock, ConsoleOptions{
                 .alternateScreen = false, .finalScreenToStdout = true, .programName = "tarnodir"});
  Console& console = session->Get();
  Converter converter(console);
  converter.headless = session->Headless();
  // Without a terminal each listing's report line goes out as the listing ends; on a
  // terminal the lines wait until the terminal is given back.
  if (session->Headless())
    converter.state.reports.emit = [](std::string_view line) { std::cout << line << std::endl; };
  auto print_reports = [&converter] {
    for (const std::string& line : converter.state.reports.lines) std::cout << line << '\n';
    std::cout.flush();
  };
  int code = 0;
  std::string note;
  // Written once the terminal is given back, so that they stay readable, and without
  // control characters: a name from a disc can hold a sequence that retitles or clears
  // the terminal (the report lines are made so as they are emitted).
  auto write_error_lines = [&converter] {
    for (const std::string& line : converter.state.errorLines)
      std::cerr << "tarnodir: " << TerminalText(line) << '\n';
    std::cerr.flush();
  };
  try {
    code = RunConverter(converter, parameters, &note);
  } catch (const RunTimeError& error) {
    console.Finish();
    print_reports();
    write_error_lines();
    return ReportRunTimeError("tarnodir", RunTimeError(error.Number(), TerminalText(error.What())));
  }
  console.Finish();
  print_reports();
  write_error_lines();
  if (!note.empty()) std::cerr << "tarnodir: " << TerminalText(note) << '\n';
  return code;
}
