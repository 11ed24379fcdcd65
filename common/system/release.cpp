// SPDX-License-Identifier: MIT
#include "common/system/release.h"

namespace tarno {

std::string ReleaseText() {
  return std::to_string(kReleaseMajor) + "." + std::to_string(kReleaseMinor) +
         std::to_string(kReleasePatch);
}

}  // namespace tarno
