// SPDX-License-Identifier: MIT
#pragma once
// A long output handed to the disc as it is written: once a stretch of 8 MiB has gone
// into the page cache, the disc is asked to take it, so that the sync of a replaced
// file at its end (and the disc's own writing) overlaps the work that makes the file
// rather than waiting for all of it at once. Only a request: a file system that cannot
// start its writing early simply writes it later.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tarno {

class EarlyWriteback {
 public:
  // From the present position of `fd` on; nothing is asked for what is not a plain file.
  void Start(int fd);
  // `bytes` more were written at the end of what was written before.
  void Wrote(std::size_t bytes);

 private:
  int fd_ = -1;
  bool on_ = false;
  off_t offset_ = 0;              // where writing began
  std::uint64_t written_ = 0;     // bytes written since
  std::uint64_t handedOver_ = 0;  // of them, those the disc was asked to take
};

}  // namespace tarno
