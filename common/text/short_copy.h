// SPDX-License-Identifier: MIT
#pragma once
// Copies of the few dozen bytes that the per-line paths move (a name, a size column, a
// description, a line into the write buffer). Their lengths come from Pascal strings and
// so are known to be small: for such a copy the compiler emits a repeated move
// instruction in place of a call, and its start-up costs more than the copy. Here every
// length up to 64 is a few loads and stores of fixed sizes that overlap.

#include <cstddef>
#include <cstring>

namespace tarno {

// Inlined into a caller whose source or target is a small array, the branches for the
// lengths it never has would draw bounds warnings from the compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
// Copies `length` bytes, as memmove does: every load comes before the first store, so
// the two ranges may overlap (a text given a part of itself).
inline void ShortCopy(char* to, const char* from, std::size_t length) {
  struct Bytes16 {
    char bytes[16];
  };
  if (length >= 16) {
    if (length > 64) {
      std::memmove(to, from, length);
      return;
    }
    Bytes16 a;
    Bytes16 b;
    std::memcpy(&a, from, 16);
    std::memcpy(&b, from + length - 16, 16);
    if (length > 32) {
      Bytes16 c;
      Bytes16 d;
      std::memcpy(&c, from + 16, 16);
      std::memcpy(&d, from + length - 32, 16);
      std::memcpy(to + 16, &c, 16);
      std::memcpy(to + length - 32, &d, 16);
    }
    std::memcpy(to, &a, 16);
    std::memcpy(to + length - 16, &b, 16);
    return;
  }
  if (length >= 8) {
    char a[8];
    char b[8];
    std::memcpy(a, from, 8);
    std::memcpy(b, from + length - 8, 8);
    std::memcpy(to, a, 8);
    std::memcpy(to + length - 8, b, 8);
    return;
  }
  if (length >= 4) {
    char a[4];
    char b[4];
    std::memcpy(a, from, 4);
    std::memcpy(b, from + length - 4, 4);
    std::memcpy(to, a, 4);
    std::memcpy(to + length - 4, b, 4);
    return;
  }
  if (length != 0) {
    // One to three bytes: the first, the middle and the last cover them all.
    const char first = from[0];
    const char middle = from[length / 2];
    const char last = from[length - 1];
    to[0] = first;
    to[length / 2] = middle;
    to[length - 1] = last;
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace tarno
