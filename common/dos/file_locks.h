// SPDX-License-Identifier: MIT
#pragma once
// Opening host files under DOS sharing rules. Linux lets any number of programs open
// a file, so an open takes an open file description lock (F_OFD_SETLK) instead: a
// shared one for reading, an exclusive one for writing, never waiting. A conflict is
// error 5, as a sharing violation showed on DOS.

#include <string>

namespace tarno {

enum class OpenIntent {
  kRead,    // read only, shared lock
  kUpdate,  // read and write an existing file, exclusive lock
  kCreate,  // write, created when missing and emptied once the exclusive lock is held
};

// Opens host_path; gives 0 and the descriptor, or the DOS error number. Directories
// and other non-files (FIFOs, sockets) are refused with 5; character devices open
// without a lock.
int OpenShared(const std::string& host_path, OpenIntent intent, int& fd);

// Takes a lock on the whole file without waiting: 0, or 5 when another open holds a
// conflicting one. File systems without such locks are opened without them.
int LockWholeFile(int fd, bool exclusive);

}  // namespace tarno
