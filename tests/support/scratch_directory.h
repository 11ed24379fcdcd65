// SPDX-License-Identifier: MIT
#pragma once
// A real temporary directory for one test, removed with everything in it afterwards.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/testing/file_bytes.h"

namespace tarno::test {

class ScratchDirectory {
 public:
  ScratchDirectory() : ScratchDirectory("/tmp") {}
  // A directory below `base` (a tmpfs, for instance).
  explicit ScratchDirectory(const std::string& base) {
    std::string name = base + "/tarno-test-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + base);
    path_ = name;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes bytes to a file below the directory, making its directories.
  void Write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path file = *this / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void MakeDirectory(std::string_view name) const {
    std::filesystem::create_directories(*this / name);
  }
  std::string Read(std::string_view name) const { return ReadFileBytes(*this / name); }
  bool Exists(std::string_view name) const {
    struct stat st;
    return lstat((*this / name).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

// Maps a drive letter to a directory for the life of the object.
class DriveMapping {
 public:
  DriveMapping(char letter, const std::string& root) : name_("TARNO_DRIVE_") {
    name_.push_back(letter);
    setenv(name_.c_str(), root.c_str(), 1);
  }
  ~DriveMapping() { unsetenv(name_.c_str()); }
  DriveMapping(const DriveMapping&) = delete;
  DriveMapping& operator=(const DriveMapping&) = delete;

 private:
  std::string name_;
};

}  // namespace tarno::test
