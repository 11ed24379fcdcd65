// SPDX-License-Identifier: MIT
#include "common/dos/text_writer.h"

#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/system/write_all.h"

namespace tarno {
namespace {

// Collects small writes into one buffer so that the descriptor sees few large ones. Write and
// Flush hand full or pending bytes to WriteOut, which throws on failure and otherwise reports the
// size to the writeback helper. Start must come before Write; the owner must call Flush before
// closing, as nothing here does so by itself.
constexpr std::size_t kBufferSize = 128 * 1024;

}  // namespace

int WriteErrorNumber(int err) {
  const int number = DosErrorFromErrno(err, true);
  return number == dos_error::kDriveNotReady ? number : dos_error::kDiskWrite;
}

void TextWriter::Start(int fd) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  fd_ = fd;
  at_ = buffer_.get();
  end_ = at_ + kBufferSize;
  writeback_.Start(fd);
}

void TextWriter::WriteOut(const char* data, std::size_t size, const std::string& name) {
  if (const int err = WriteAll(fd_, std::string_view(data, size)); err != 0)
    throw RunTimeError(WriteErrorNumber(err), "writing " + name);
  writeback_.Wrote(size);
}

void TextWriter::Flush(const std::string& name) {
  if (at_ == nullptr) return;
  char* const start = buffer_.get();
  const auto pending = static_cast<std::size_t>(at_ - start);
  if (pending == 0) return;
  at_ = start;  // a failed write is not tried again by the close that follows
  WriteOut(start, pending, name);
}

void TextWriter::Write(std::string_view text, const std::string& name) {
  if (text.empty()) return;  // an empty view may carry no pointer at all
  if (text.size() > static_cast<std::size_t>(end_ - at_)) {
    // What is pending goes first, to keep the bytes in order. The buffer is then empty, so any
    // text under 131072 bytes fits, and a longer one skips the copy.
    Flush(name);
    if (text.size() >= kBufferSize) {
      WriteOut(text.data(), text.size(), name);
      return;
    }
  }
  std::memcpy(at_, text.data(), text.size());
  at_ += text.size();
}

}  // namespace tarno
