// SPDX-License-Identifier: MIT
#pragma once
// The parameters that ask a program about itself instead of running it, the same for
// both programs: /?, /H, -?, -H and --help (any letter case) ask for the usage text,
// --version for the version line. Both go to standard output and the program ends
// with exit code 0, as GNU programs do; /? stays as the DOS spelling.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarno {

enum class InformationRequest { kNone, kUsage, kVersion };

InformationRequest InformationRequestOf(std::string_view parameter);

// Looks at the first `counted` parameters; answers the first request found on `out`
// and gives the exit code (0), or nullopt when none asks.
std::optional<int> AnswerInformationRequest(const std::vector<std::string>& parameters,
                                            std::size_t counted, std::string_view usage,
                                            std::string_view version_line, std::ostream& out);

}  // namespace tarno
