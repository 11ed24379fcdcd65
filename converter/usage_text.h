// SPDX-License-Identifier: MIT
#pragma once
// What `tarnodir /?` prints: the switches, the files and the exit codes.

#include <string>

namespace tarno {

std::string ConverterUsageText();

}  // namespace tarno
