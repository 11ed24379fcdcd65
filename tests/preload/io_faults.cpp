// SPDX-License-Identifier: MIT
// Faults of the disc for tests of the real programs, loaded with LD_PRELOAD in front of
// the C library: what the environment asks for fails with the error a failing disc
// gives, everything else goes through.
//   TARNO_FAULT_SYNC=1        fsync, fdatasync and syncfs fail with EIO
//   TARNO_FAULT_RENAME=NAME   a rename to a file named NAME (its last component) fails
//                             with EIO
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool SyncFails() {
  const char* value = getenv("TARNO_FAULT_SYNC");
  return value != nullptr && *value != '\0';
}

int Failed() {
  errno = EIO;
  return -1;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  if (SyncFails()) return Failed();
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

int fdatasync(int fd) {
  if (SyncFails()) return Failed();
  static const auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}

int syncfs(int fd) {
  if (SyncFails()) return Failed();
  static const auto next = Next<int (*)(int)>("syncfs");
  return next(fd);
}

int rename(const char* from, const char* to) {
  if (const char* name = getenv("TARNO_FAULT_RENAME"); name != nullptr && *name != '\0') {
    const char* slash = strrchr(to, '/');
    if (strcmp(slash == nullptr ? to : slash + 1, name) == 0) return Failed();
  }
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}
}
