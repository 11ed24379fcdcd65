// SPDX-License-Identifier: MIT
// A power cut, through the real program: the request directory, the node's directory
// and the activity log on an ext4 file system of a loop device that is shut down without
// writing out what it holds in memory (EXT4_IOC_SHUTDOWN, no log flush), at moments
// before, at and after the delivery's "REQ @" line. Mounted again, the node either has
// its file whole under its name and the log names it, or has no file and its request is
// still there: "REQ @" means on the disc.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/types.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

// ext4's shutdown call (linux/fs/ext4/ext4.h, not among the headers for programs).
constexpr unsigned long kExt4Shutdown = _IOR('X', 125, __u32);
constexpr __u32 kShutDownWithoutLogFlush = 0x2;

// An ext4 file system of 64 MiB on a loop device, mounted with a one-second commit so
// that what is not synced is written out soon, while data that delayed allocation holds
// back is not.
class LoopDisc {
 public:
  LoopDisc(const std::string& image, const std::string& mount) : image_(image), mount_(mount) {
    fs::create_directories(mount);
    if (geteuid() != 0) {
      why_ = "needs root for a loop device";
      return;
    }
    if (!Run("truncate -s 64M " + Quote(image) + " && mkfs.ext4 -q -F " + Quote(image))) {
      why_ = "needs mkfs.ext4 (e2fsprogs)";
      return;
    }
    device_ = Shell("losetup -f --show " + Quote(image) + " 2>/dev/null");
    while (!device_.empty() && device_.back() == '\n') device_.pop_back();
    if (device_.empty()) {
      why_ = "needs a free loop device (losetup)";
      return;
    }
    if (!Mount()) why_ = "needs to mount ext4 from a loop device";
  }
  ~LoopDisc() {
    if (mounted_) Run("umount " + Quote(mount_));
    if (!device_.empty()) Run("losetup -d " + Quote(device_));
  }
  LoopDisc(const LoopDisc&) = delete;
  LoopDisc& operator=(const LoopDisc&) = delete;

  // Empty when the disc is there; else what the test needs.
  const std::string& Missing() const { return why_; }
  // Stops the file system at once: nothing more reaches the device.
  bool Cut() const {
    const int fd = open(mount_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    __u32 flags = kShutDownWithoutLogFlush;
    const bool cut = fd >= 0 && ioctl(fd, kExt4Shutdown, &flags) == 0;
    if (fd >= 0) close(fd);
    return cut;
  }
  // Unmounted and mounted again: what the device holds, as after a reboot.
  bool Remount() {
    if (mounted_ && !Run("umount " + Quote(mount_))) return false;
    mounted_ = false;
    return Mount();
  }

 private:
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool Mount() {
    mounted_ = Run("mount -t ext4 -o commit=1 " + Quote(device_) + " " + Quote(mount_));
    return mounted_;
  }

  std::string image_, mount_, device_, why_;
  bool mounted_ = false;
};

// Bytes of a file of three million that no file system shortcut helps with.
std::string Source() {
  std::string bytes(3'000'000, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A file written and on the disc, its directory too, as a careful node writes its request.
void WriteSynced(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".NEW";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(fsync(fd), 0);
  close(fd);
  fs::rename(temp, path);
  const int dir = open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(fsync(dir), 0);
  close(dir);
}

using PowerCut = ServerProgramTest;

TEST_F(PowerCut, AfterACutTheFileIsWholeAndLoggedOrAbsentWithItsRequestWaiting) {
  Site site;
  LoopDisc disc(site.Path("DISC.IMG"), site.Path("DISC"));
  if (!disc.Missing().empty()) GTEST_SKIP() << disc.Missing();
  const std::string source = Source();
  site.dir.Write("CD/FILES/GAME.ZIP", source);
  site.requests = "DISC/REQ";
  site.log = "DISC/ACT.LOG";

  // When the file system is cut: a number of milliseconds after the request arrives
  // (the copy in hand), or after the server said "REQ @".
  struct Cut {
    const char* what;
    bool afterLine;
    int milliseconds;
  };
  const Cut cuts[] = {
      {"during the copy", false, 5},
      {"during the copy, later", false, 15},
      {"as the line is said", true, 0},
      {"just after the line", true, 3},
      {"two seconds after the line", true, 2000},
  };
  int whole = 0, waiting = 0;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    for (const char* dir : {"DISC/REQ", "DISC/NODE"}) {
      fs::remove_all(site.Path(dir));
      site.dir.MakeDirectory(dir);
    }
    fs::remove(site.Path(site.log));
    site.Configure();
    ServerProcess server(site, "cut");
    ASSERT_TRUE(server.WaitStarted()) << server.Errors();
    WriteSynced(site.Path("DISC/REQ/LAN00001.REQ"),
                "COPY E:\\FILES\\GAME.ZIP C:\\DISC\\NODE\\GAME.ZIP\r\nNODE 1\r\nPOWER\r\n");
    if (cut.afterLine) {
      ASSERT_TRUE(
          WaitFor([&] { return server.Output().find("REQ @") != std::string::npos; }, 20, 1))
          << server.Output() << server.Errors();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(cut.milliseconds));
    ASSERT_TRUE(disc.Cut());
    server.Signal(SIGKILL);
    server.Wait();
    ASSERT_TRUE(disc.Remount());

    const std::string log = site.Log();
    if (site.dir.Exists("DISC/NODE/GAME.ZIP")) {
      EXPECT_TRUE(site.dir.Read("DISC/NODE/GAME.ZIP") == source) << "the file is whole";
      EXPECT_NE(log.find("LAN00001.REQ  POWER                GAME.ZIP      3000000"),
                std::string::npos)
          << "and the log names it: " << log;
      ++whole;
    } else {
      EXPECT_TRUE(site.dir.Exists("DISC/REQ/LAN00001.REQ")) << "no file, and the request waits";
      ++waiting;
    }
  }
  // The cuts after the line find the file delivered.
  EXPECT_GE(whole, 1);
  RecordProperty("whole", whole);
  RecordProperty("waiting", waiting);
}

}  // namespace
}  // namespace tarno::test
