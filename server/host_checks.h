// SPDX-License-Identifier: MIT
#pragma once
// The host's set-up around the server, as start-up and `tarnoreq --check` both look
// at it: the lock directory that keeps a second server off the request directory. Each
// check gives the line that says what is wrong, empty when nothing is.

#include <string>

namespace tarno {

// Where the lock directory comes from, for the lines that name it.
std::string LockDirectoryNote();
// The lock directory (TARNO_LOCK_DIR, else /run/tarno) unfit to keep a second server
// out: what is wrong, and where it comes from.
std::string LockDirectoryCheck();

}  // namespace tarno
