// SPDX-License-Identifier: MIT
// A stop (SIGINT, SIGTERM) is heard in every long phase of the disc walk and the batch,
// through the real program on a disc that takes its time (tests/preload/io_faults.cpp):
// the run ends within a second or so with the exit code of a stop (1), every earlier
// file as it was.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>

#include "support/converter_run.h"
#include "support/io_faults.h"
#include "support/seven_zip_bomb.h"
#include "support/shell.h"

namespace tarno {
namespace {

// True when the process holds a file or directory open whose path starts with `prefix`.
bool HoldsOpen(pid_t pid, const std::string& prefix) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    char target[PATH_MAX];
    const ssize_t n = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).starts_with(prefix)) found = true;
  }
  closedir(dir);
  return found;
}

std::string Entries(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "F" + std::to_string(100000 + i) + ".ZIP   1234  01-15-95  File number " +
            std::to_string(i) + "\r\n";
  return text;
}

TEST(StopPhases, EveryLongPhaseEndsSoonAfterAStop) {
  ASSERT_TRUE(test::ProgramBuilt(test::kConverterProgram));
  test::ScratchDirectory dir;
  for (int i = 0; i < 100; ++i)
    dir.Write("cd/AREA" + std::to_string(100 + i) + "/FILES.BBS", "GAME.ZIP  A game\r\n");
  dir.Write("cd/AAA/00-INDEX.TXT", Entries(200000));
  dir.Write("TARNOHDR.DAT", ";\r\n");
  dir.Write("cd/FILES/FILES.BBS", "SOLID.7Z\r\n");
  dir.Write("TARNODIR.CFG", "OLD\r\n");
  dir.Write("DIR1.LST", "OLD\r\n");
  dir.Write("TARNODIR.FAR", "OLD\r\n");
  const struct {
    const char* phase;
    const char* parameters;
    const char* slow;  // the fault that makes the phase long
    std::string open;  // what the run holds open once it is in the phase
    int signal;
    const char* batch;  // the configuration of a batch run
  } cases[] = {
      {"the walk", "/S", "TARNO_SLOW_READDIR=20", dir / "cd/AREA", SIGINT, nullptr},
      {"the plan", "/S", "TARNO_SLOW_READ=30", dir / "cd/AAA/00-INDEX.TXT", SIGTERM, nullptr},
      {"a long listing", "/B /Q", "TARNO_SLOW_READ=30", dir / "cd/AAA/00-INDEX.TXT", SIGTERM,
       "MASK DIR?.LST\r\nEND\r\nD:\\AREA100\\FILES.BBS\r\nD:\\AAA\\00-INDEX.TXT D:\\X\r\n"},
      {"an archive read apart", "/B /Q /Z", "TARNO_SLOW_READ=30", dir / "cd/FILES/SOLID.7Z", SIGINT,
       "MASK DIR?.LST\r\nEND\r\nD:\\AREA100\\FILES.BBS\r\nD:\\FILES\\FILES.BBS D:\\FILES /F\r\n"},
  };
  // An archive whose reading passes 16 MiB of its members to reach the description.
  dir.Write("cd/FILES/SOLID.7Z", test::SevenZipArchive({{"GAME.DAT", std::string(16u << 20, 'x')},
                                                        {"FILE_ID.DIZ", "A game\r\n"}},
                                                       "store"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    if (c.batch != nullptr) dir.Write("TARNODIR.CFG", c.batch);
    const std::string configuration = dir.Read("TARNODIR.CFG");
    const pid_t pid = test::StartHeadless(dir, c.parameters, "D:\\\n", test::WithIoFaults(c.slow));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(test::WaitFor([&] { return HoldsOpen(pid, c.open); }));
    ASSERT_EQ(kill(pid, c.signal), 0);
    const auto sent = std::chrono::steady_clock::now();
    // The phase would go on for many seconds more; a stop ends it within about one.
    EXPECT_EQ(test::WaitForExit(pid, 10), 1) << dir.Read("err.txt");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    EXPECT_NE(dir.Read("err.txt").find("stopped by a signal"), std::string::npos)
        << dir.Read("err.txt");
    EXPECT_EQ(dir.Read("TARNODIR.CFG"), configuration);
    EXPECT_FALSE(dir.Exists("TARNODIR.NEW"));
    EXPECT_EQ(dir.Read("DIR1.LST"), "OLD\r\n");
    EXPECT_EQ(dir.Read("TARNODIR.FAR"), "OLD\r\n");
    EXPECT_TRUE(test::LeftTemporaries(dir).empty());
  }
}

}  // namespace
}  // namespace tarno
