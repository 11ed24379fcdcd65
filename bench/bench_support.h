// SPDX-License-Identifier: MIT
#pragma once
// What the benchmarks share: timing a piece of work, writing files (a large one that no
// file system shortcut helps with), running a program, the least a look-up of every file
// of some directories costs, and the line of a figure held to its target (bench/run-all
// reads those lines).

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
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

// The seconds of one stat of every file of the directories, each directory read once
// and its entries stat'ed through it: the least that looking up each of them costs.
inline double StatEveryFile(const std::vector<std::filesystem::path>& directories) {
  return Seconds([&] {
    for (const std::filesystem::path& directory : directories) {
      DIR* entries = opendir(directory.c_str());
      if (entries == nullptr) continue;
      while (const dirent* entry = readdir(entries)) {
        struct stat st;
        fstatat(dirfd(entries), entry->d_name, &st, 0);
      }
      closedir(entries);
    }
  });
}

// The line of a figure held to its target: "<what> = <value> (target at most <target>):
// met" (or "at least", or MISSED), both numbers with `decimals` places. Gives whether
// the target is met.
inline bool Verdict(const char* what, double value, const char* sense, double target,
                    int decimals = 2) {
  const bool met = std::string_view(sense) == "at most" ? value <= target : value >= target;
  std::printf("  %s = %.*f (target %s %.*f): %s\n", what, decimals, value, sense, decimals, target,
              met ? "met" : "MISSED");
  return met;
}

}  // namespace tarno::bench
