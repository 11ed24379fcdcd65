// SPDX-License-Identifier: MIT
#pragma once
// A full disc at hand: a small tmpfs, unmounted again at the end.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarno::test {

// A small tmpfs (64 KiB unless told) mounted on `target`: tests skip where mounting is
// not allowed.
class SmallDisc {
 public:
  explicit SmallDisc(const std::string& target, const std::string& size = "64k") : target_(target) {
    std::filesystem::create_directories(target);
    mounted_ =
        std::system(
            ("mount -t tmpfs -o size=" + size + " tmpfs '" + target + "' 2>/dev/null").c_str()) ==
        0;
  }
  ~SmallDisc() {
    if (mounted_) {
      // A small disc that will not go is left to the scratch directory's removal.
      [[maybe_unused]] const int status =
          std::system(("umount '" + target_ + "' 2>/dev/null").c_str());
    }
  }
  SmallDisc(const SmallDisc&) = delete;
  SmallDisc& operator=(const SmallDisc&) = delete;
  bool Mounted() const { return mounted_; }
  // Fills the disc to its last byte with `file`: false when the file cannot be made.
  bool FillUp(const std::string& file) const {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    const std::string block(512, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
    return true;
  }

 private:
  std::string target_;
  bool mounted_ = false;
};

}  // namespace tarno::test
