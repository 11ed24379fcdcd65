// SPDX-License-Identifier: MIT
#pragma once
// File attribute bits as DOS has them.

#include <cstdint>

namespace tarno {

// Attribute bits as DOS has them.
namespace dos_attribute {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolume = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
}  // namespace dos_attribute

}  // namespace tarno
