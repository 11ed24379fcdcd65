// SPDX-License-Identifier: MIT
// Deliveries per second, with the activity log on, through the real built-in COPY: a pass
// of requests for 1 KiB files and one of requests for 10 MiB files, each request served
// as a node sees it (the copy under its temporary, the REQ line, the rename), on the file
// system of TMPDIR (default /tmp). What each delivery costs beyond the copy is what it
// puts on the disc before the node gets the file: the temporary's data and the REQ line
// synced, then the rename and its directory.
// Run by hand: build/bench/delivery_bench [rounds]   (each figure the median of the rounds)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "headless_server.h"
#include "server/request_handling.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::WriteBytes;

struct Batch {
  const char* label;
  std::size_t bytes;
  int requests;
};

std::string Numbered(const char* prefix, int n, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d%s", prefix, n, suffix);
  return name;
}

// Bytes that no file system shortcut helps with.
std::string Bytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(seed);
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  return bytes;
}

// One pass serving `batch.requests` requests: deliveries per second, 0 when any failed.
double ServeOnce(const fs::path& root, const Batch& batch) {
  std::error_code ignored;
  for (const char* dir : {"c/REQUESTS", "c/NODE1", "c/LOGS", "state"}) {
    fs::remove_all(root / dir, ignored);
    fs::create_directories(root / dir);
  }
  fs::permissions(root / "state", fs::perms::owner_all, fs::perm_options::replace);
  for (int i = 0; i < batch.requests; ++i) {
    const std::string name = Numbered("F", i % 16, ".BIN");
    WriteBytes((root / "c/REQUESTS" / Numbered("LAN", i, ".REQ")).string(),
               "COPY E:\\FILES\\" + name + " C:\\NODE1\\" + Numbered("G", i, ".BIN") +
                   "\r\nBENCH\r\nNODE 1\r\n");
  }
  tarno::bench::HeadlessServer rig;
  const auto start = std::chrono::steady_clock::now();
  tarno::ScanRequests(rig.server);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int delivered = 0;
  for (const auto& entry : fs::directory_iterator(root / "c/NODE1"))
    if (entry.is_regular_file() && entry.file_size() == batch.bytes) ++delivered;
  if (delivered != batch.requests) {
    std::fprintf(stderr, "delivery_bench: %s: %d of %d delivered\n", batch.label, delivered,
                 batch.requests);
    return 0;
  }
  return batch.requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarno-delivery-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  fs::create_directories(root / "e/FILES");
  setenv("TARNO_DRIVE_C", (root / "c").c_str(), 1);
  setenv("TARNO_DRIVE_E", (root / "e").c_str(), 1);
  setenv("TARNO_STATE_DIR", (root / "state").c_str(), 1);
  fs::current_path(root);

  const std::vector<Batch> batches = {{"1 KiB", 1024, 400}, {"10 MiB", 10u << 20, 24}};
  bool ok = true;
  for (const Batch& batch : batches) {
    for (int f = 0; f < 16; ++f)
      WriteBytes(root / "e/FILES" / Numbered("F", f, ".BIN"), Bytes(batch.bytes, f));
    std::vector<double> rates;
    rates.reserve(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) rates.push_back(ServeOnce(root, batch));
    std::sort(rates.begin(), rates.end());
    ok = ok && rates.front() > 0;
    std::printf(
        "deliveries of %-7s %8.1f a second (median of %d passes of %d; min %.1f, max %.1f)\n",
        batch.label, rates[rates.size() / 2], rounds, batch.requests, rates.front(), rates.back());
  }
  fs::current_path("/");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 1;
}
