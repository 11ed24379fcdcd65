// SPDX-License-Identifier: MIT
#pragma once
// The disc faults of tests/preload/io_faults.cpp for a program run from a shell: a
// prefix for RunHeadless that loads them with the faults asked for.

#include <string>

#include "support/shell.h"

namespace tarno::test {

inline const std::string kIoFaultsLibrary = std::string(TARNO_BIN_DIR) + "/../tests/io_faults.so";

// `faults`: the variables, such as "TARNO_FAULT_SYNC=1". The sanitizers' runtime is
// told not to insist on coming first.
inline std::string WithIoFaults(const std::string& faults) {
  return "export LD_PRELOAD=" + Quote(kIoFaultsLibrary) + " " + faults +
         " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0; ";
}

}  // namespace tarno::test
