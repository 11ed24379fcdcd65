// SPDX-License-Identifier: MIT
#pragma once
// What the benchmarks share: timing a piece of work and writing a large file that no
// file system shortcut helps with.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace tarno::bench {

// The wall-clock seconds the work takes.
inline double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Incompressible-looking bytes, so no file system shortcut helps either side; ends the
// benchmark with 2 when the file cannot be written.
inline void WriteLargeFile(const std::filesystem::path& path, std::uintmax_t bytes) {
  std::vector<std::uint64_t> block(1 << 17);  // 1 MB
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (std::uintmax_t written = 0; written < bytes; written += block.size() * 8) {
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    std::fwrite(block.data(), 8, block.size(), out);
  }
  std::fclose(out);
}

}  // namespace tarno::bench
