// SPDX-License-Identifier: MIT
#include "converter/report_wrap.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tarno {
namespace {

// Runs FitReportLine over a table of texts and widths, comparing the whole result first and then
// the length of each line in it.
TEST(FitReportLine, BreaksAtBlanksOntoIndentedLines) {
  struct Case {
    const char* text;
    std::size_t columns;
    const char* fitted;
  };
  // The long path has no blank to break at, so at 10 columns it is cut into pieces of 8 characters
  // behind the indent of two.
  const Case cases[] = {
      {"short line", 80, "short line"},
      {"one two three four", 9, "one two\n  three\n  four"},
      {"exactly nine", 12, "exactly nine"},
      {"a  b   c", 80, "a b c"},
      {"DIR1.LST: D:\\A\\VERY\\LONG\\PATH\\", 10, "DIR1.LST:\n  D:\\A\\VER\n  Y\\LONG\\P\n  ATH\\"},
      {"", 80, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string fitted = FitReportLine(c.text, c.columns);
    EXPECT_EQ(fitted, c.fitted);
    std::istringstream lines(fitted);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), c.columns) << line;
  }
}

}  // namespace
}  // namespace tarno
