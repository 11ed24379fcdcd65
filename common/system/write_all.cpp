// SPDX-License-Identifier: MIT
#include "common/system/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace tarno {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      // Nothing was taken, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this, a write that takes nothing would repeat forever.
    if (put == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

}  // namespace tarno
