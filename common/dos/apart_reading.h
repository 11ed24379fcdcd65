// SPDX-License-Identifier: MIT
#pragma once
// Untrusted bytes taken apart in a process of their own: a forked process runs the
// work under a limit on its memory (RLIMIT_DATA, counted above what this program held
// when it forked) and on its processor time for each piece of work, and reads the file
// only through this process, which serves each read from its own open file over a
// socket and counts the bytes. Whatever the work does with memory or time, this
// process stays as it was; a reading process that is killed, crashes or runs out of
// memory ends that piece of work, never the program. The process is kept for the next
// piece (one fork for a run's thousands of archives) and made anew after one that
// ended badly.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/dos/drive_back_end.h"

namespace tarno {

struct ApartLimits {
  std::uint64_t memory = 0;    // bytes of data the process may take above the program's
  int seconds = 0;             // processor time for one piece of work
  std::uint64_t mostRead = 0;  // bytes of the file served for one piece of work
};

enum class ApartEnd {
  kDone,        // `result` holds what the work gave
  kOutOfTime,   // its processor time ran out
  kFailed,      // it ended without a result (a crash)
  kStopped,     // `cancelled` said so; the process was killed
  kNotStarted,  // no process could be made
};

// The work, as it runs in the reading process: the file (Info gives the `info` of the
// call), the request's bytes; it gives the bytes of its result.
using ApartWork = std::function<std::string(FileReader& file, const std::string& request)>;

class ApartReader {
 public:
  ApartReader(ApartLimits limits, ApartWork work) : limits_(limits), work_(std::move(work)) {}
  // The reading process is ended (and waited for).
  ~ApartReader();
  ApartReader(const ApartReader&) = delete;
  ApartReader& operator=(const ApartReader&) = delete;

  // Runs the work on `file` and `request` in the reading process, which is started
  // when there is none. `cancelled` (may be empty) is asked about every 100 ms.
  ApartEnd Run(FileReader& file, const EntryInfo& info, const std::string& request,
               std::string& result, const std::function<bool()>& cancelled = {});
  // Ends the reading process, if there is one.
  void Stop();

 private:
  bool Start();
  ApartEnd Serve(FileReader& file, std::string& result, const std::function<bool()>& cancelled);

  ApartLimits limits_;
  ApartWork work_;
  pid_t process_ = -1;
  int socket_ = -1;
};

}  // namespace tarno
