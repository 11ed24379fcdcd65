#pragma once
// What kind of thing a path names. Only an ordinary file can be read to its end or
// appended to: a directory, a FIFO, a socket or a device is never one, and waiting
// for it to become free, or reading it, never ends.

#include <string_view>

namespace tarno {

enum class FileKind { kMissing, kOrdinary, kDirectory, kOther };

// The kind of what dos_path names (links followed). kMissing also for a path that
// cannot be resolved; `error` then holds the DOS error (2 or 3).
FileKind FileKindOf(std::string_view dos_path, int& error);
// "a directory", "a FIFO", "a socket", "a device", for messages.
const char* DescribeFileKind(std::string_view dos_path);

}  // namespace tarno
