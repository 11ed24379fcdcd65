// SPDX-License-Identifier: MIT
#include "common/dos/chunked_copy.h"

#include <string_view>
#include <vector>

#include "common/system/dos_error.h"
#include "common/system/write_all.h"

namespace tarno {

// Passes the data through one buffer of `piece` bytes, a read and then a whole write per turn: if
// reads fill the buffer, 10000 bytes in pieces of 4096 go out as 4096, 4096 and 1808.
int CopyInPieces(const PieceReader& read, std::size_t piece, int out_fd,
                 const CopyCancel& cancelled) {
  std::vector<char> buffer(piece);
  for (;;) {
    if (cancelled && cancelled()) return kCopyCancelled;
    std::size_t got = 0;
    if (const int error = read(buffer.data(), buffer.size(), got); error != 0) return error;
    if (got == 0) return dos_error::kNone;
    if (const int err = WriteAll(out_fd, std::string_view(buffer.data(), got)); err != 0)
      return DosErrorFromErrno(err, true);
  }
}

}  // namespace tarno
