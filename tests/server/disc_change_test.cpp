// SPDX-License-Identifier: MIT
// Another disc in a CD-ROM drive, through the real program: a drive mapped to an image
// file that is written over in place (its name, size and time stamp kept), and one
// mapped to a block device, a loop device, whose disc is swapped under it. The server
// kept the old disc's directories and read the new disc's sectors through them: another
// file's bytes were delivered as GAME.ZIP, with "REQ @". It notices the new disc before
// the next request of the drive, says "disc changed" and delivers the new disc's file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/iso_image.h"
#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using DiscChange = ServerProgramTest;

// Two discs of one size, each holding GAME.ZIP with bytes of its own at another place
// (the second one has a file before it), under volume identifiers of their own.
bool MakeTwoDiscs(const Site& site) {
  site.dir.Write("ONE/GAME.ZIP", std::string(5000, '1'));
  site.dir.Write("TWO/AAAA.DAT", std::string(9000, 'a'));
  site.dir.Write("TWO/GAME.ZIP", std::string(5000, '2'));
  if (!MakeIsoImage(site.Path("ONE"), site.Path("ONE.ISO"), "-V DISC_ONE") ||
      !MakeIsoImage(site.Path("TWO"), site.Path("TWO.ISO"), "-V DISC_TWO"))
    return false;
  const auto size =
      std::max(fs::file_size(site.Path("ONE.ISO")), fs::file_size(site.Path("TWO.ISO")));
  fs::resize_file(site.Path("ONE.ISO"), size);
  fs::resize_file(site.Path("TWO.ISO"), size);
  return true;
}

// The bytes of `from` written over `to` in place: the same file, size and time stamp.
void WriteOverInPlace(const std::string& from, const std::string& to) {
  struct stat st {};
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  const std::string bytes = FileContents(from);
  const int fd = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
}

// A read-only loop device over an image file, detached again at the end.
struct LoopDevice {
  explicit LoopDevice(const std::string& image)
      : device(Shell("losetup -f --show -r " + Quote(image) + " 2>/dev/null")) {
    while (!device.empty() && device.back() == '\n') device.pop_back();
  }
  ~LoopDevice() {
    if (!device.empty()) {
      [[maybe_unused]] const int status =
          std::system(("losetup -d " + Quote(device) + " >/dev/null 2>&1").c_str());
    }
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  std::string device;
};

// Serves B:\GAME.ZIP as `name`, then the disc is changed by `change`, then as `again`.
void ServeAcrossAChange(Site& site, const std::function<void()>& change) {
  site.Configure();
  ServerProcess server(site);
  ASSERT_TRUE(server.WaitStarted()) << server.Errors();
  site.RawRequest("LAN00001.REQ", "COPY B:\\GAME.ZIP C:\\NODE\\FIRST.ZIP\r\nNODE\r\nFIRST\r\n");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00001.REQ"); })) << server.Output();
  EXPECT_EQ(site.dir.Read("NODE/FIRST.ZIP"), std::string(5000, '1'));
  change();
  site.RawRequest("LAN00002.REQ", "COPY B:\\GAME.ZIP C:\\NODE\\SECOND.ZIP\r\nNODE\r\nSECOND\r\n");
  ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("REQ/LAN00002.REQ"); })) << server.Output();
  EXPECT_EQ(site.dir.Read("NODE/SECOND.ZIP"), std::string(5000, '2'))
      << "the new disc's file: " << server.Output();
  EXPECT_NE(server.Output().find("drive B: disc changed (now DISC_TWO)"), std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Errors();
}

TEST_F(DiscChange, AnImageWrittenOverInPlaceIsReadAsTheNewDisc) {
  if (!HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  Site site;
  ASSERT_TRUE(MakeTwoDiscs(site));
  fs::copy_file(site.Path("ONE.ISO"), site.Path("DRIVE.ISO"));
  site.environment.push_back("TARNO_DRIVE_B=" + site.Path("DRIVE.ISO"));
  ServeAcrossAChange(site, [&] { WriteOverInPlace(site.Path("TWO.ISO"), site.Path("DRIVE.ISO")); });
}

TEST_F(DiscChange, ACdRomDriveOfABlockDeviceNoticesTheNewDisc) {
  if (!HaveXorriso()) GTEST_SKIP() << "needs xorriso";
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
  Site site;
  ASSERT_TRUE(MakeTwoDiscs(site));
  fs::copy_file(site.Path("ONE.ISO"), site.Path("DRIVE.ISO"));
  const LoopDevice loop(site.Path("DRIVE.ISO"));
  if (loop.device.empty()) GTEST_SKIP() << "needs a free loop device (losetup)";
  const std::string& device = loop.device;
  site.environment.push_back("TARNO_DRIVE_B=" + device);
  // The disc swapped: the device's bytes are another disc's, its node and status as they
  // were; the device's cached sectors go, as a drive's do when its tray opens.
  ServeAcrossAChange(site, [&] {
    WriteOverInPlace(site.Path("TWO.ISO"), site.Path("DRIVE.ISO"));
    ASSERT_EQ(std::system(("blockdev --flushbufs " + Quote(device)).c_str()), 0);
  });
}

}  // namespace
}  // namespace tarno::test
