// SPDX-License-Identifier: MIT
#pragma once
// The release text both programs show, as DOS programs showed theirs: the major
// number, a dot and two digits (minor and patch), so 1.0.0 shows as "1.00".

#include <string>

#include "common/system/version.h"

namespace tarno {

static_assert(kReleaseMinor >= 0 && kReleaseMinor <= 9 && kReleasePatch >= 0 && kReleasePatch <= 9,
              "the release text has one digit each for the minor and the patch number");

std::string ReleaseText();

}  // namespace tarno
