// SPDX-License-Identifier: MIT
#pragma once
// The finaliser of the hash tables over names: every bit of the word it is given
// reaches every bit of the result, so the low bits that pick a slot depend on every
// character hashed into it (splitmix64's mixing steps).

#include <cstdint>

namespace tarno {

constexpr std::uint64_t MixBits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace tarno
