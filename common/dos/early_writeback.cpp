// SPDX-License-Identifier: MIT
#include "common/dos/early_writeback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarno {
namespace {

// Counts the bytes written from a starting offset and, once at least 8 MiB are outstanding, asks
// the kernel to begin writing that range.
constexpr std::uint64_t kStretch = 8 * 1024 * 1024;

}  // namespace

void EarlyWriteback::Start(int fd) {
  fd_ = fd;
  written_ = handedOver_ = 0;
  struct stat st;
  on_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  offset_ = on_ ? lseek(fd, 0, SEEK_CUR) : 0;
  if (offset_ < 0) on_ = false;
}

void EarlyWriteback::Wrote(std::size_t bytes) {
  written_ += bytes;
  if (!on_ || written_ - handedOver_ < kStretch) return;
  if (sync_file_range(fd_, offset_ + static_cast<off_t>(handedOver_),
                      static_cast<off_t>(written_ - handedOver_), SYNC_FILE_RANGE_WRITE) != 0)
    on_ = false;
  // With writes of 5 MiB, the second brings 10 MiB outstanding, and one request covers them all.
  handedOver_ = written_;
}

}  // namespace tarno
