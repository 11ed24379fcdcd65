// SPDX-License-Identifier: MIT
#pragma once
// The copy of a file piece by piece through a buffer, for the back-ends where the
// kernel cannot copy for them: each piece is read, then written whole, and a copy
// that is called off stops between pieces.

#include <cstddef>
#include <functional>

#include "common/dos/drive_back_end.h"

namespace tarno {

// Reads up to `size` bytes into buffer: 0 and the count (0 at the end), or the DOS
// error number of a failed read.
using PieceReader = std::function<int(char* buffer, std::size_t size, std::size_t& got)>;

// Copies what `read` gives, `piece` bytes at a time, to out_fd until it gives nothing:
// 0, kCopyCancelled when `cancelled` (may be empty) says so before a piece, the read's
// error number, or the DOS error number of a failed write.
int CopyInPieces(const PieceReader& read, std::size_t piece, int out_fd,
                 const CopyCancel& cancelled);

}  // namespace tarno
