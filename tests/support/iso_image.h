// SPDX-License-Identifier: MIT
#pragma once
// ISO 9660 images built at test time with `xorriso -as mkisofs` from a small tree.

#include <stdlib.h>

#include <string>

namespace tarno::test {

inline bool HaveXorriso() { return system("command -v xorriso >/dev/null 2>&1") == 0; }

// Builds `image` from directory `tree`; `options` are further mkisofs options ("-R -J").
// True when xorriso made it.
inline bool MakeIsoImage(const std::string& tree, const std::string& image,
                         const std::string& options = "") {
  const std::string command = "xorriso -as mkisofs -quiet " + options + " -o '" + image + "' '" +
                              tree + "' >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

}  // namespace tarno::test
