// SPDX-License-Identifier: MIT
#include "server/server_state.h"

#include <unistd.h>

namespace tarno {

TemporaryNoteFile::~TemporaryNoteFile() {
  if (fd >= 0) close(fd);
}

}  // namespace tarno
