// SPDX-License-Identifier: MIT
#pragma once
// What `tarnodir /?` and `tarnodir --version` print.

#include <string>

namespace tarno {

std::string ConverterUsageText();
std::string ConverterVersionLine();  // "tarnodir 1.00"

}  // namespace tarno
