// SPDX-License-Identifier: MIT
// Faults of the disc for tests of the real programs, loaded with LD_PRELOAD in front of
// the C library: what the environment asks for fails with the error a failing disc
// gives, everything else goes through.
//   TARNO_FAULT_SYNC=1        fsync, fdatasync and syncfs fail with EIO
//   TARNO_FAULT_RENAME=NAME   a rename to a file named NAME (its last component) fails
//                             with EIO
//   TARNO_SLOW_READDIR=MS     each directory entry read waits MS milliseconds first
//   TARNO_SLOW_READ=MS        each read(2) waits MS milliseconds first
//   TARNO_FAULT_MALLOC=N      once the program has made its first temporary (an
//                             exclusive create of a ".tarno-" name), the Nth memory
//                             allocation after it fails, once, as a full memory does
//   TARNO_SLOW_EXPORT=MS      once the program has named a path with ".IMPORT." (the
//                             export's temporary directory), each directory or file
//                             it makes waits MS milliseconds first
// The slow ones stand for a disc that takes its time, so that a test can send a signal
// while the program is in a phase that would otherwise be over at once.
// The wrappers _FORTIFY_SOURCE puts over read(2) and the like would stand in the way of
// the shim's own definitions.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SyncFails() {
  const char* value = getenv("TARNO_FAULT_SYNC");
  return value != nullptr && *value != '\0';
}

// Waits the milliseconds the variable asks for (none when it is unset).
void Slow(const char* variable) {
  const char* value = getenv(variable);
  if (value == nullptr || *value == '\0') return;
  usleep(static_cast<useconds_t>(atoi(value)) * 1000u);
}

int Failed() {
  errno = EIO;
  return -1;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Allocations: counted down once armed; the one that reaches 0 fails.
long allocationsLeft = -1;  // -1: not armed
bool allocationFailed = false;

bool AllocationFails() {
  if (allocationFailed || allocationsLeft < 0) return false;
  if (--allocationsLeft > 0) return false;
  allocationFailed = true;
  return true;
}

void ArmAllocations(const char* path, int flags) {
  if (allocationsLeft >= 0 || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return;
  if (strstr(path, ".tarno-") == nullptr) return;
  const char* value = getenv("TARNO_FAULT_MALLOC");
  if (value != nullptr && *value != '\0') allocationsLeft = atol(value);
}

// What dlsym allocates while the next malloc is looked up comes from here.
alignas(16) char bootstrap[4096];
size_t bootstrapUsed = 0;
bool InBootstrap(const void* p) {
  return p >= static_cast<const void*>(bootstrap) &&
         p < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);
Malloc nextMalloc = nullptr;
Calloc nextCalloc = nullptr;
Realloc nextRealloc = nullptr;
Free nextFree = nullptr;
bool resolving = false;

void Resolve() {
  if (nextMalloc != nullptr || resolving) return;
  resolving = true;
  nextCalloc = Next<Calloc>("calloc");
  nextRealloc = Next<Realloc>("realloc");
  nextFree = Next<Free>("free");
  nextMalloc = Next<Malloc>("malloc");
  resolving = false;
}

void* FromBootstrap(size_t size) {
  size = (size + 15) & ~size_t{15};
  if (bootstrapUsed + size > sizeof bootstrap) return nullptr;
  void* p = bootstrap + bootstrapUsed;
  bootstrapUsed += size;
  return p;
}

// The export's temporary: once a path names it, what is made waits.
bool exportSeen = false;

void SlowExport(const char* path, bool makes) {
  if (!exportSeen && path != nullptr && strstr(path, ".IMPORT.") != nullptr) exportSeen = true;
  if (exportSeen && makes) Slow("TARNO_SLOW_EXPORT");
}

}  // namespace

// The C library's own names and their parameters, whatever it calls them.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

void* malloc(size_t size) {
  Resolve();
  if (nextMalloc == nullptr) return FromBootstrap(size);
  if (AllocationFails()) return nullptr;
  return nextMalloc(size);
}

void* calloc(size_t count, size_t size) {
  Resolve();
  if (nextCalloc == nullptr) {
    void* p = FromBootstrap(count * size);
    if (p != nullptr) memset(p, 0, count * size);
    return p;
  }
  if (AllocationFails()) return nullptr;
  return nextCalloc(count, size);
}

void* realloc(void* p, size_t size) {
  Resolve();
  if (AllocationFails()) return nullptr;
  return nextRealloc(p, size);
}

void free(void* p) {
  if (p == nullptr || InBootstrap(p)) return;
  Resolve();
  nextFree(p);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  SlowExport(path, (flags & O_CREAT) != 0);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  const int fd = next(path, flags, mode);
  if (fd >= 0) ArmAllocations(path, flags);
  return fd;
}

int openat(int directory, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  SlowExport(path, (flags & O_CREAT) != 0);
  static const auto next = Next<int (*)(int, const char*, int, ...)>("openat");
  const int fd = next(directory, path, flags, mode);
  if (fd >= 0) ArmAllocations(path, flags);
  return fd;
}

int mkdir(const char* path, mode_t mode) {
  SlowExport(path, true);
  static const auto next = Next<int (*)(const char*, mode_t)>("mkdir");
  return next(path, mode);
}

int mkdirat(int directory, const char* path, mode_t mode) {
  SlowExport(path, true);
  static const auto next = Next<int (*)(int, const char*, mode_t)>("mkdirat");
  return next(directory, path, mode);
}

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

struct dirent* readdir(DIR* directory) {
  Slow("TARNO_SLOW_READDIR");
  static const auto next = Next<struct dirent* (*)(DIR*)>("readdir");
  return next(directory);
}

struct dirent64* readdir64(DIR* directory) {
  Slow("TARNO_SLOW_READDIR");
  static const auto next = Next<struct dirent64* (*)(DIR*)>("readdir64");
  return next(directory);
}

ssize_t read(int fd, void* buffer, size_t size) {
  Slow("TARNO_SLOW_READ");
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  return next(fd, buffer, size);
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
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
