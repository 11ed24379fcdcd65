// SPDX-License-Identifier: MIT
#pragma once
// Report lines fitted to an 80-column terminal: a long line breaks at blanks onto
// lines indented by two blanks, so each report stays readable where it is printed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

constexpr std::size_t kReportColumns = 80;

// The text in lines of at most `columns` characters, joined by "\n"; every line after
// the first starts with two blanks. A word too long for a line is cut.
std::string FitReportLine(std::string_view text, std::size_t columns = kReportColumns);

// "1 listing", "3 listings": a count with its word in the singular for one.
inline std::string Count(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace tarno
