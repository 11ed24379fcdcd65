// SPDX-License-Identifier: MIT
#pragma once
// A copy that takes long enough to be caught in the middle: a file of a GiB or more on
// a disc image whose file has no data blocks (drive B:, which the site maps before its
// server starts), requested from a site, and seen running once its temporary has
// bytes. A sparse file on a host drive would not do: its copy keeps the holes and
// ends at once. An image is read as a disc is, every byte of it.

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "support/iso_image.h"
#include "support/server_process.h"

namespace tarno::test {

enum class BigCopy {
  kRunning,      // its temporary has bytes, and no file arrived yet
  kEndedAtOnce,  // the copy ended before it was seen: nothing to catch
  kNotSeen,      // neither within 20 seconds
  kNoImage,      // no xorriso to make the image with
};

// Maps drive B: of the site's servers to the image that StartBigCopy makes: called
// before the server starts.
inline void MapBigDisc(Site& site) {
  site.environment.push_back("TARNO_DRIVE_B=" + site.Path("BIG.ISO"));
}

// The image BIG.ISO of the site, holding BIG.ZIP of `size` bytes (at most one extent,
// 4 GiB less a sector) as a hole of the image file. False when it cannot be made.
inline bool MakeBigDisc(const Site& site, std::uint64_t size) {
  const std::string tree = site.Path("BIG.TREE");
  std::filesystem::create_directories(tree);
  site.dir.Write("BIG.TREE/BIG.ZIP", "the start of a big file");
  if (!MakeIsoImage(tree, site.Path("BIG.NEW"))) return false;
  {
    const IsoRecords records(site.Path("BIG.NEW"));
    const off_t record = records.Find("BIG.ZIP;1");
    if (!records.Good() || record < 0) return false;
    records.SetSize(record, static_cast<std::uint32_t>(size));
    records.Resize(static_cast<off_t>(std::uint64_t{records.Lsn(record)} * IsoRecords::kSector +
                                      size + IsoRecords::kSector));
  }
  std::filesystem::rename(site.Path("BIG.NEW"), site.Path("BIG.ISO"));
  return true;
}

// Requests B:\BIG.ZIP of 2^log2_size bytes (1 GiB unless told; at most one extent) as
// `name`, into C:\NODE\BIG.ZIP.
inline BigCopy StartBigCopy(const Site& site, const std::string& name = "LAN00001.REQ",
                            int log2_size = 30) {
  constexpr std::uint64_t kLongestExtent = 0xFFFFF800;
  if (!HaveXorriso() || !MakeBigDisc(site, std::min(std::uint64_t{1} << log2_size, kLongestExtent)))
    return BigCopy::kNoImage;
  site.Request(name, "B:\\BIG.ZIP", "BIG ONE");
  const bool seen = WaitFor(
      [&] {
        std::error_code e;
        return (std::filesystem::file_size(site.Path("NODE/BIG.TMP"), e) > 0 && !e) ||
               site.dir.Exists("NODE/BIG.ZIP");
      },
      20, 1);
  if (site.dir.Exists("NODE/BIG.ZIP")) return BigCopy::kEndedAtOnce;
  return seen ? BigCopy::kRunning : BigCopy::kNotSeen;
}

// StartBigCopy in a test (whose site called MapBigDisc): true while the copy runs.
// Where it cannot be caught or no image can be made the test is skipped, where it
// never ran the test fails; the caller returns on false.
inline bool BigCopyRunning(const Site& site, ServerProcess& server,
                           const std::string& name = "LAN00001.REQ", int log2_size = 30) {
  switch (StartBigCopy(site, name, log2_size)) {
    case BigCopy::kRunning: return true;
    case BigCopy::kEndedAtOnce:
      [] {
        GTEST_SKIP()
            << "needs a copy slow enough to be caught in the middle (it ended before it was seen)";
      }();
      break;
    case BigCopy::kNoImage: [] { GTEST_SKIP() << "needs xorriso"; }(); break;
    case BigCopy::kNotSeen: ADD_FAILURE() << "the copy never ran: " << server.Errors(); break;
  }
  return false;
}

// A server of the site (tagged "first") killed in the middle of a big copy: true when
// it was, its temporary left behind. The caller returns on false.
inline bool KilledInTheMiddleOfABigCopy(const Site& site) {
  ServerProcess server(site, "first");
  EXPECT_TRUE(WaitFor([&] { return site.Started(); })) << server.Errors();
  if (!BigCopyRunning(site, server)) return false;
  EXPECT_EQ(kill(server.Pid(), SIGKILL), 0);
  EXPECT_EQ(server.Wait(), 128 + SIGKILL);
  EXPECT_TRUE(site.dir.Exists("NODE/BIG.TMP"));
  return site.dir.Exists("NODE/BIG.TMP") && !::testing::Test::HasFailure();
}

}  // namespace tarno::test
