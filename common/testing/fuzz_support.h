// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the fuzz targets (libFuzzer entry points). The same entry points
// replay the kept inputs in tests/fuzz_regressions, so nothing here needs libFuzzer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/file_bytes.h"

// A broken property is a crash, which libFuzzer keeps as an input and a test reports.
#define TARNO_FUZZ_CHECK(condition)                                                         \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

// The entry point every fuzz target defines (libFuzzer calls it; so does the replay).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tarno::fuzz {

// A private directory for the files a target works on (under TMPDIR, else /tmp), made
// once per process and removed at its end. The name is never freed, so that the
// removal at exit can still read it.
inline const std::string& WorkDirectory() {
  static const std::string* const directory = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarno-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    auto* name = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkDirectory(), ignored);
    });
    return name;
  }();
  return *directory;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  TARNO_FUZZ_CHECK(out.good());
}

inline std::string ReadBytes(const std::string& path) { return ReadFileBytes(path); }

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The input split at LF (the pieces keep any CR); a final piece without LF counts.
inline std::vector<std::string_view> SplitAtNewlines(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pieces;
}

// Empties the work directory but for the names given.
inline void RemoveAllBut(const std::vector<std::string>& keep) {
  for (const auto& entry : std::filesystem::directory_iterator(WorkDirectory())) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || k == name;
    if (!kept) std::filesystem::remove_all(entry.path());
  }
}

}  // namespace tarno::fuzz
