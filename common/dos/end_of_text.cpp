// SPDX-License-Identifier: MIT
#include "common/dos/end_of_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "common/system/dos_error.h"

namespace tarno {

// Reads the file's tail with pread, cuts a regular file at the first mark found there, and then
// seeks to the end, so that one seek serves both the cut and the uncut file.
int MoveToAppendPosition(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno, false);
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    char tail[128];
    const off_t size = st.st_size;
    // Size 300 gives start 172; a mark at tail[28] then cuts the file at 200.
    const off_t start = size > 128 ? size - 128 : 0;
    const auto want = static_cast<std::size_t>(size - start);
    std::size_t got = 0;
    while (got < want) {
      const ssize_t n = pread(fd, tail + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosErrorFromErrno(errno, false);
      // The file shrank after fstat; only the bytes got are searched.
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (const void* mark = std::memchr(tail, kCtrlZ, got)) {
      const off_t cut = start + (static_cast<const char*>(mark) - tail);
      if (ftruncate(fd, cut) != 0) return DosErrorFromErrno(errno, true);
    }
  }
  if (lseek(fd, 0, SEEK_END) < 0 && S_ISREG(st.st_mode)) return DosErrorFromErrno(errno, false);
  return dos_error::kNone;
}

}  // namespace tarno
