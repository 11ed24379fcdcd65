// SPDX-License-Identifier: MIT
#pragma once
// The release text both programs show, as DOS programs showed theirs: the major
// number, a dot and two digits (minor and patch), so 1.0.0 shows as "1.00".

#include <string>
#include <string_view>

#include "common/system/version.h"

namespace tarno {

static_assert(kReleaseMajor >= 0 && kReleaseMajor <= 9 && kReleaseMinor >= 0 &&
                  kReleaseMinor <= 9 && kReleasePatch >= 0 && kReleasePatch <= 9,
              "the release text has one digit each for the major, minor and patch number");

// The text on both programs' title rows, put together from a table of digits and
// letters as the DOS program did.
std::string ReleaseText();
// What --version answers: "tarnodir 1.00".
std::string VersionLine(std::string_view program);

}  // namespace tarno
