// SPDX-License-Identifier: MIT
#pragma once
// The bytes of a text file being written, gathered in a buffer and written out when it
// is full, at Flush, and before the caller closes the descriptor. A failed write throws
// RunTimeError with its DOS error number and the file's name; the bytes that failed
// are not tried again.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos/early_writeback.h"

namespace tarno {

// The DOS error number of a failed write or close, from its errno: 21 where the drive
// is not ready, else 29.
int WriteErrorNumber(int err);

class TextWriter {
 public:
  // Writes to `fd` from its position on; the caller keeps the descriptor and closes it.
  void Start(int fd);
  // Nothing more is written: Append takes nothing from now on.
  void Stop() { at_ = end_ = nullptr; }

  // Into the buffer in line while it has room (the per-line path of a conversion);
  // false, with nothing taken, where it has not or nothing is being written.
  bool Append(std::string_view text) {
    if (text.empty() || text.size() >= static_cast<std::size_t>(end_ - at_)) return false;
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return true;
  }
  // Any text, while writing: what does not fit goes out after the buffer. `name` names
  // the file in the error of a failed write, here and below.
  void Write(std::string_view text, const std::string& name);
  // Writes out what the buffer holds.
  void Flush(const std::string& name);

 private:
  void WriteOut(const char* data, std::size_t size, const std::string& name);
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  char* at_ = nullptr;  // the buffer's free part is [at_, end_); both null when stopped
  char* end_ = nullptr;
  EarlyWriteback writeback_;
};

}  // namespace tarno
