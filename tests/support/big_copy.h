// SPDX-License-Identifier: MIT
#pragma once
// A copy that takes long enough to be caught in the middle: a source of a GiB or more
// without data blocks, requested from a site, and seen running once its temporary has
// bytes.

#include <cstdint>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "support/server_process.h"

namespace tarno::test {

enum class BigCopy {
  kRunning,      // its temporary has bytes, and no file arrived yet
  kEndedAtOnce,  // a file system that clones files copied it at once: nothing to catch
  kNotSeen,      // neither within 20 seconds
};

// Requests CD/FILES/BIG.ZIP of 2^log2_size bytes (1 GiB unless told) as `name`.
inline BigCopy StartBigCopy(const Site& site, const std::string& name = "LAN00001.REQ",
                            int log2_size = 30) {
  site.dir.Write("CD/FILES/BIG.ZIP", "");
  std::filesystem::resize_file(site.Path("CD/FILES/BIG.ZIP"), std::uintmax_t(1) << log2_size);
  site.Request(name, "E:\\FILES\\BIG.ZIP", "BIG ONE");
  const bool seen = WaitFor(
      [&] {
        std::error_code e;
        return (std::filesystem::file_size(site.Path("NODE/BIG.TMP"), e) > 0 && !e) ||
               site.dir.Exists("NODE/BIG.ZIP");
      },
      20, 1);
  if (site.dir.Exists("NODE/BIG.ZIP")) return BigCopy::kEndedAtOnce;
  return seen ? BigCopy::kRunning : BigCopy::kNotSeen;
}

// StartBigCopy in a test: true while the copy runs. Where it cannot be caught the test
// is skipped, where it never ran the test fails; the caller returns on false.
inline bool BigCopyRunning(const Site& site, ServerProcess& server,
                           const std::string& name = "LAN00001.REQ", int log2_size = 30) {
  switch (StartBigCopy(site, name, log2_size)) {
    case BigCopy::kRunning: return true;
    case BigCopy::kEndedAtOnce:
      [] { GTEST_SKIP() << "the copy ended before it was seen"; }();
      break;
    case BigCopy::kNotSeen: ADD_FAILURE() << "the copy never ran: " << server.Errors(); break;
  }
  return false;
}

}  // namespace tarno::test
