// SPDX-License-Identifier: MIT
// Deliveries into a full node directory: one pass of the server (ScanRequests, the
// built-in COPY, logging on) over a burst of requests whose destinations lie in a node
// directory that already holds 0, 20,000 or 100,000 files, named to sort on both sides
// of the delivered ones as in a node directory that has served for years. Each burst
// is timed beside the same burst into an empty directory and beside a loop that runs
// `cp` once per file into the same directory. Each burst is served by a fresh server,
// whose first delivery reads the node directory, and by a running one, which has
// delivered into it before.
//
//   node_directory_bench [requests...]     (default 1000 10000)
//
// Targets: 1,000 requests into 100,000 files within 1.3 times the empty directory's
// time; every burst of 10,000 at least 3 times the speed of the cp loop. The exit code
// is 2 when a delivery failed.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/scripted_keys.h"
#include "headless_server.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/request_handling.h"
#include "server/server_state.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::RunProgram;
using tarno::bench::Seconds;
using tarno::bench::WriteBytes;

constexpr std::size_t kFileBytes = 4096;

std::string Numbered(const char* prefix, int n, const char* suffix) {
  char name[40];
  std::snprintf(name, sizeof name, "%s%06d%s", prefix, n, suffix);
  return name;
}

// A node directory of `others` files: half sort before the delivered names (A...),
// half after them (Z...).
void FillNodeDirectory(const fs::path& node, int others) {
  fs::remove_all(node);
  fs::create_directories(node);
  for (int i = 0; i < others; ++i)
    WriteBytes(node / Numbered(i % 2 == 0 ? "A" : "Z", i, ".ZIP"), "");
}

void WriteRequests(const fs::path& request_dir, const std::string& node, const char* prefix,
                   int requests) {
  for (int i = 0; i < requests; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "LAN%05d.REQ", i % 100000);
    WriteBytes(request_dir / name, "COPY E:\\FILES\\GAME.ZIP C:\\" + node + "\\" +
                                       Numbered(prefix, i, ".ZIP") + "\r\nBENCH\r\nNODE 1\r\n");
  }
}

// One server pass over `requests` request files, delivering M000000.ZIP ... into the
// node directory `node` of drive C:; the seconds of the pass, or a negative number when
// a delivery failed. A fresh server reads the node directory at its first delivery;
// a running one (`running`) has delivered a file there before the pass.
double ServeBurst(const fs::path& root, const std::string& node, int requests, bool running) {
  const fs::path request_dir = root / "c/REQUESTS";
  fs::remove_all(request_dir);
  fs::create_directories(request_dir);
  fs::remove_all(root / "c/LOGS");
  fs::create_directories(root / "c/LOGS");
  tarno::bench::HeadlessServer rig;
  tarno::Server& server = rig.server;
  if (running) {
    WriteRequests(request_dir, node, "W", 1);
    tarno::ScanRequests(server);
    fs::remove(root / "c" / node / Numbered("W", 0, ".ZIP"));
  }
  WriteRequests(request_dir, node, "M", requests);
  const double seconds = Seconds([&] { tarno::ScanRequests(server); });

  int delivered = 0;
  for (int i = 0; i < requests; ++i) {
    std::error_code error;
    if (fs::file_size(root / "c" / node / Numbered("M", i, ".ZIP"), error) == kFileBytes)
      ++delivered;
  }
  for (int i = 0; i < requests; ++i) fs::remove(root / "c" / node / Numbered("M", i, ".ZIP"));
  return delivered == requests && fs::is_empty(request_dir) ? seconds : -1;
}

// `cp` once per file into the node directory, as a shell loop would run it.
double CopyLoop(const fs::path& root, const std::string& node, int copies) {
  const std::string source = (root / "e/FILES/GAME.ZIP").string();
  bool ok = true;
  const double seconds = Seconds([&] {
    for (int i = 0; i < copies; ++i)
      ok =
          RunProgram({"cp", source, (root / "c" / node / Numbered("C", i, ".ZIP")).string()}) && ok;
  });
  for (int i = 0; i < copies; ++i) fs::remove(root / "c" / node / Numbered("C", i, ".ZIP"));
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> bursts;
  for (int i = 1; i < argc; ++i) bursts.push_back(std::atoi(argv[i]));
  if (bursts.empty()) bursts = {1000, 10000};
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-node-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path root = pattern;
  fs::create_directories(root / "e/FILES");
  WriteBytes(root / "e/FILES/GAME.ZIP", std::string(kFileBytes, 'g'));
  setenv("TARNO_DRIVE_C", (root / "c").c_str(), 1);
  setenv("TARNO_DRIVE_E", (root / "e").c_str(), 1);
  unsetenv("COMSPEC");
  fs::current_path(root);

  bool failed = false;
  const int sizes[] = {0, 20000, 100000};
  const std::string nodes[] = {"NODE0", "NODE1", "NODE2"};
  for (int s = 0; s < 3; ++s) FillNodeDirectory(root / "c" / nodes[s], sizes[s]);
  for (const int requests : bursts) {
    // Rounds alternate between the directories; the best of each counts. A long burst
    // runs twice.
    const int rounds = requests <= 2000 ? 5 : 2;
    double served[3] = {1e30, 1e30, 1e30};
    double running[3] = {1e30, 1e30, 1e30};
    double copied[3] = {1e30, 1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
      for (int s = 0; s < 3; ++s) {
        for (const bool warm : {false, true}) {
          const double seconds = ServeBurst(root, nodes[s], requests, warm);
          failed = failed || seconds < 0;
          double& best = warm ? running[s] : served[s];
          if (seconds >= 0) best = std::min(best, seconds);
        }
      }
    }
    for (int s = 0; s < 3; ++s) {
      const double seconds = CopyLoop(root, nodes[s], requests);
      failed = failed || seconds < 0;
      if (seconds >= 0) copied[s] = seconds;
    }
    std::printf("%d requests into a node directory (%zu bytes each, logging on)\n", requests,
                kFileBytes);
    for (int s = 0; s < 3; ++s) {
      std::printf(
          "  %6d files: fresh server %7.3f s (x%.2f of empty), running %7.3f s (x%.2f); "
          "cp loop %7.3f s, %.1f times a fresh server's time\n",
          sizes[s], served[s], served[s] / served[0], running[s], running[s] / running[0],
          copied[s], copied[s] / served[s]);
    }
    if (requests == 1000) {
      // A fresh server reads the 100,000 names once, most of it the kernel's time.
      for (const bool warm : {false, true}) {
        const double ratio = warm ? running[2] / running[0] : served[2] / served[0];
        tarno::bench::Verdict(warm ? "time 100,000 / time empty, running server"
                                   : "time 100,000 / time empty, fresh server  ",
                              ratio, "at most", 1.3);
      }
    }
    if (requests >= 10000) {
      double slowest = 1e30;
      for (int s = 0; s < 3; ++s) slowest = std::min(slowest, copied[s] / served[s]);
      tarno::bench::Verdict("server / cp loop speed, lowest", slowest, "at least", 3.0, 1);
    }
  }
  if (failed) std::printf("A DELIVERY FAILED\n");
  fs::current_path("/");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed ? 2 : 0;
}
