// SPDX-License-Identifier: MIT
// The command file as a node or a mistake can leave it, through the real program: a
// link to a device that never ends, a FIFO, a directory, and a sparse file of 2 TB
// under its name. Nothing blocks, nothing is read without end, no .CHK is left behind
// to block the commands that follow, and a KILL after them still ends the server.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/server_process.h"

namespace tarno::test {
namespace {

namespace fs = std::filesystem;

using CommandFile = ServerProgramTest;

TEST_F(CommandFile, WhatIsNoOrdinaryFileIsSaidOnceAndLeftAndAKillAfterItStillEnds) {
  struct Case {
    const char* what;
    std::function<void(const Site&)> make;
    const char* said;  // what the journal line says it is; "" for an ordinary file
  };
  const Case cases[] = {
      {"a link to a device without end",
       [](const Site& site) { fs::create_symlink("/dev/zero", site.Path("CMD/SERVER.SVY")); },
       "a link"},
      {"a FIFO",
       [](const Site& site) { ASSERT_EQ(mkfifo(site.Path("CMD/SERVER.SVY").c_str(), 0600), 0); },
       "a FIFO"},
      {"a directory", [](const Site& site) { site.dir.MakeDirectory("CMD/SERVER.SVY"); },
       "a directory"},
      // An ordinary file, claimed and read, but no more than its first 64 KiB.
      {"a sparse file of 2 TB",
       [](const Site& site) {
         site.dir.Write("CMD/SERVER.NEW", "");
         std::error_code error;
         fs::resize_file(site.Path("CMD/SERVER.NEW"), std::uintmax_t(2) << 40, error);
         if (error)
           GTEST_SKIP() << "needs a file system with sparse files of 2 TB: " << error.message();
         fs::rename(site.Path("CMD/SERVER.NEW"), site.Path("CMD/SERVER.SVY"));
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Site site;
    site.dir.MakeDirectory("CMD");
    // The command file outside the request directory, where the sysop's program writes.
    site.Configure("LGOF " + site.Path("CMD/SERVER") + "\r\n");
    ServerProcess server(site);
    ASSERT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
    c.make(site);
    if (IsSkipped()) return;
    if (*c.said != '\0') {
      ASSERT_TRUE(WaitFor([&] { return Count(server.Output(), "not a command file") == 1; }, 10))
          << server.Output();
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // more passes
      EXPECT_EQ(Count(server.Output(), site.Path("CMD/SERVER.SVY") + " is " + c.said +
                                           ", not a command file: left as it is\n"),
                1)
          << server.Output();
      EXPECT_TRUE(site.dir.Exists("CMD/SERVER.SVY"));
      fs::remove(site.Path("CMD/SERVER.SVY"));
    } else {
      ASSERT_TRUE(WaitFor([&] { return !site.dir.Exists("CMD/SERVER.SVY"); }, 10));
    }
    EXPECT_FALSE(site.dir.Exists("CMD/SERVER.CHK"));
    EXPECT_FALSE(server.Ended()) << server.Errors();
    site.dir.Write("CMD/SERVER.NEW", "KILL\r\n");
    fs::rename(site.Path("CMD/SERVER.NEW"), site.Path("CMD/SERVER.SVY"));
    EXPECT_EQ(server.Wait(10), 0) << server.Output();
    EXPECT_NE(server.Output().find("KILL: ending after this pass"), std::string::npos);
    EXPECT_FALSE(site.dir.Exists("CMD/SERVER.CHK"));
  }
}

}  // namespace
}  // namespace tarno::test
