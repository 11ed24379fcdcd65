// SPDX-License-Identifier: MIT
#pragma once
// Shell commands, files and waiting for the tests that run whole programs.

#include <stdio.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace tarno::test {

// Runs a command through /bin/sh and gives what it wrote to standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// One word for the shell, whatever the text holds: 'it'\''s'.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The bytes of a file; empty when it is missing or cannot be read.
inline std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Polls the condition every `poll_ms` (50 ms unless told) until it holds or `seconds`
// have passed; gives its last value. Programs take their time: a test waits for the
// state.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 20, int poll_ms = 50) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
  return condition();
}

// Row `row` (1-based) of a captured screen, without its line end; empty past the end.
inline std::string ScreenRow(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int r = 1; r < row; ++r) {
    start = screen.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return screen.substr(start, screen.find('\n', start) - start);
}

}  // namespace tarno::test
