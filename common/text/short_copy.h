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
// A length from kWidth to twice it: the first and the last kWidth bytes, which overlap,
// both loaded before either is stored.
template <std::size_t kWidth>
inline void CopyEnds(char* to, const char* from, std::size_t length) {
  char head[kWidth];
  char tail[kWidth];
  std::memcpy(head, from, kWidth);
  std::memcpy(tail, from + length - kWidth, kWidth);
  std::memcpy(to, head, kWidth);
  std::memcpy(to + length - kWidth, tail, kWidth);
}

// Copies `length` bytes, as memmove does: every load comes before the first store, so
// the two ranges may overlap (a text given a part of itself).
inline void ShortCopy(char* to, const char* from, std::size_t length) {
  if (length > 32) {
    if (length > 64) {
      std::memmove(to, from, length);
      return;
    }
    CopyEnds<32>(to, from, length);
    return;
  }
  if (length >= 16) {
    CopyEnds<16>(to, from, length);
    return;
  }
  if (length >= 8) {
    CopyEnds<8>(to, from, length);
    return;
  }
  if (length >= 4) {
    CopyEnds<4>(to, from, length);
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
