// SPDX-License-Identifier: MIT
#include "common/text/shown_text.h"

namespace tarno {

// Replaces bytes one for one in a copy; the unsigned compare spares bytes above 127.
std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return shown;
}

}  // namespace tarno
