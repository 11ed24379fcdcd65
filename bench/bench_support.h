// SPDX-License-Identifier: MIT
#pragma once
// What the benchmarks share: timing a piece of work, writing files (a large one that no
// file system shortcut helps with) and running a program.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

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

// Writes the bytes as the whole file.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program with its arguments (no shell) and waits for it: true when it ended
// with exit code 0.
inline bool RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tarno::bench
