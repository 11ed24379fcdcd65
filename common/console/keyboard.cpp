// SPDX-License-Identifier: MIT
#include "common/console/keyboard.h"

namespace tarno {

int KeyOfLine(std::string_view line) {
  return line.empty() ? kKeyEnter : static_cast<unsigned char>(line[0]);
}

}  // namespace tarno
