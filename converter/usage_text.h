// SPDX-License-Identifier: MIT
#pragma once
// What `tarnodir /?` prints.

#include <string>

namespace tarno {

std::string ConverterUsageText();

}  // namespace tarno
