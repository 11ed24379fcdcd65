// SPDX-License-Identifier: MIT
#pragma once
// Untrusted bytes taken apart in a process of their own: a forked process runs the
// work under a limit on its memory (RLIMIT_DATA, counted above what this program holds
// when it forks) and its processor time, and reads the file only through this process,
// which serves each read from its own open file over a socket and counts the bytes.
// Whatever the work does with memory or time, this process stays as it was; a process
// that is killed, crashes or runs out of memory ends the work, never the program.

#include <cstdint>
#include <functional>
#include <string>

#include "common/dos/drive_back_end.h"

namespace tarno {

struct ApartLimits {
  std::uint64_t memory = 0;    // bytes of data the work may take above the program's
  int seconds = 0;             // processor time
  std::uint64_t mostRead = 0;  // bytes of the file served in all
};

enum class ApartEnd {
  kDone,        // `result` holds what the work gave
  kOutOfTime,   // its processor time ran out
  kFailed,      // it ended without a result (a crash, memory that ran out in a way it
                // could not tell)
  kStopped,     // `cancelled` said so; the process was killed
  kNotStarted,  // no process could be made
};

// The work: runs in the child on a reader of `info.size` bytes (Info gives `info`),
// and gives the bytes of its result.
using ApartWork = std::function<std::string(FileReader& file)>;

// Runs `work` apart on `file`. `cancelled` (may be empty) is asked about every 100 ms.
ApartEnd RunApart(FileReader& file, const EntryInfo& info, const ApartLimits& limits,
                  const ApartWork& work, std::string& result,
                  const std::function<bool()>& cancelled = {});

}  // namespace tarno
