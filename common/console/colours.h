// SPDX-License-Identifier: MIT
#pragma once
// The 16 PC text colours by their BIOS numbers. Backgrounds take 0 to 7; a cell's
// attribute byte is foreground + 16 x background.

#include <cstdint>

namespace tarno {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

constexpr std::uint8_t CellAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>(foreground + 16 * background);
}

}  // namespace tarno
