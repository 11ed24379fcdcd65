// SPDX-License-Identifier: MIT
#include "server/server_state.h"

#include <unistd.h>

namespace tarno {

TemporaryNoteFile::~TemporaryNoteFile() {
  if (fd >= 0) close(fd);
}

// Without an argument it closes the held descriptor and leaves -1, so a second such call closes
// nothing.
void OwnedDescriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

UndeletableFiles::~UndeletableFiles() {
  for (const auto& [identity, fd] : files)
    if (fd >= 0) close(fd);
}

}  // namespace tarno
