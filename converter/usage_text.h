// SPDX-License-Identifier: MIT
#pragma once
// What `tarnodir /?` and `tarnodir --version` print.

#include <string>

namespace tarno {

std::string ConverterUsageText();

}  // namespace tarno
