// SPDX-License-Identifier: MIT
#pragma once
// COPY into a file the caller already holds open: the bytes go into that descriptor,
// never through whatever stands under a name by the time the copy runs (a link that
// another program put there), and a long copy can be called off between its pieces.

#include <string_view>

#include "common/dos/drive_back_end.h"

namespace tarno {

// Copies the ordinary file dos_source (on any drive: a host tree or an image) into
// out_fd (an empty file open for writing), then gives out_fd the source's last-write
// time. `cancelled` (may be empty) is asked between pieces of a few megabytes. Gives 0,
// kCopyCancelled, or the DOS error number (5 when the source is no ordinary file or is
// the very file of out_fd). out_fd stays open; what was written stays for the caller
// to remove. With `within_drive` the source must be a path on a drive whose
// file, as opened, lies within the drive (5 otherwise: a link led out of it), and a file
// of this user's of more than one name that another user may have named (see
// MayBeLinkedByAnother) is refused with 5 too.
int CopyFileInto(std::string_view dos_source, int out_fd, const CopyCancel& cancelled,
                 bool within_drive = false);

}  // namespace tarno
