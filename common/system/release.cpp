// SPDX-License-Identifier: MIT
#include "common/system/release.h"

namespace tarno {
namespace {

// The version is picked out of this table at start-up, as the DOS program kept it,
// so that no plain version string sits in the program file.
constexpr char kVersionTable[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(sizeof kVersionTable - 1 == 62);
// The positions come from the release of the build: the digits 0 to 9 stand first.
constexpr int kMajorDigits[] = {kReleaseMajor};
constexpr int kMinorDigits[] = {kReleaseMinor, kReleasePatch};

}  // namespace

std::string ReleaseText() {
  std::string text;
  for (int i : kMajorDigits) text += kVersionTable[i];
  text += '.';
  for (int i : kMinorDigits) text += kVersionTable[i];
  return text;
}

std::string VersionLine(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += ReleaseText();
  return line;
}

}  // namespace tarno
