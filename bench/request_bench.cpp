// SPDX-License-Identifier: MIT
// Serves 1,000 request files of 64 KB sources in one pass, with the activity log on,
// through the real built-in COPY, and times it beside `cp` copying the same files.
// Target: at least 500 requests a second.
//
// Then the latency a node sees: the real server (<build>/bin/tarnoreq, or the path
// given as the first argument) runs headless with SCAN 1, SCAN 2 and without a SCAN
// line; requests are renamed into its request directory at random moments, and the
// time from the rename to the file under its final name is taken, as median and 95th
// percentile. The reference is the interval itself: with SCAN n a request waits for
// the next pass, on average n / 2 seconds.
// Run by hand: build/bench/request_bench [tarnoreq]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/file_bytes.h"
#include "common/testing/scripted_keys.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/request_handling.h"
#include "server/server_state.h"

namespace {

using tarno::bench::RunProgram;
using tarno::bench::WriteBytes;

constexpr int kRequests = 1000;
constexpr std::size_t kFileBytes = 64 * 1024;

using Seconds = std::chrono::duration<double>;

std::string Numbered(const char* prefix, int n, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d%s", prefix, n, suffix);
  return name;
}

// The server program beside this benchmark: <build>/bench/x -> <build>/bin/tarnoreq.
std::string ServerProgram(int argc, char** argv) {
  if (argc > 1) return argv[1];
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "tarnoreq";
  return (self.parent_path().parent_path() / "bin" / "tarnoreq").string();
}

bool FileHolds(const std::filesystem::path& path, std::string_view text) {
  return tarno::ReadFileBytes(path).find(text) != std::string::npos;
}

struct Latency {
  bool started = false;
  int delivered = 0;
  std::vector<double> seconds;
};

// One server run: `requests` requests, each renamed in at a random moment, waited for.
Latency MeasureLatency(const std::string& program, const std::filesystem::path& root,
                       const char* scan_line, int requests) {
  namespace fs = std::filesystem;
  Latency result;
  const fs::path work = root / "latency";
  std::error_code ignored;
  fs::remove_all(work, ignored);
  for (const char* dir : {"REQ", "NODE", "CD"}) fs::create_directories(work / dir);
  WriteBytes((work / "CD/GAME.ZIP").string(), std::string(4096, 'g'));
  // The requests name host paths.
  std::string config = "REQS " + (work / "REQ").string() + "\r\nHOST ON\r\n";
  if (scan_line != nullptr) config.append(scan_line).append("\r\n");
  WriteBytes((work / "TARNOREQ.CFG").string(), config);

  pid_t child = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string journal = (work / "journal.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const fs::path saved = fs::current_path();
  fs::current_path(work);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  fs::current_path(saved);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;

  const auto ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!FileHolds(journal, "Press ESC") && std::chrono::steady_clock::now() < ready_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The idle status comes just before the start-up deletes the requests it finds.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  result.started = FileHolds(journal, "Press ESC") && waitpid(child, nullptr, WNOHANG) == 0;

  std::mt19937 random(12345);
  // Over two seconds, so arrivals fall evenly over the cycle of SCAN 1 and SCAN 2.
  std::uniform_int_distribution<int> pause_ms(0, 1999);
  for (int i = 0; result.started && i < requests; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
    const std::string name = Numbered("GAME", i, ".ZIP");
    const fs::path target = work / "NODE" / name;
    const fs::path written = work / "REQ" / "NODE.NEW";
    WriteBytes(written.string(), "COPY " + (work / "CD/GAME.ZIP").string() + " " + target.string() +
                                     "\r\nBENCH\r\nNODE 1\r\n");
    const auto renamed = std::chrono::steady_clock::now();
    fs::rename(written, work / "REQ" / Numbered("LAN", i, ".REQ"));
    const auto give_up = renamed + std::chrono::seconds(10);
    while (!fs::exists(target) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!fs::exists(target)) break;
    result.seconds.push_back(Seconds(std::chrono::steady_clock::now() - renamed).count());
    ++result.delivered;
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarno;
  char pattern[] = "/tmp/tarno-request-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path root = pattern;
  for (const char* dir : {"c/REQUESTS", "c/NODE1", "c/LOGS", "e/FILES", "cp_single", "cp_each"})
    std::filesystem::create_directories(root / dir);
  setenv("TARNO_DRIVE_C", (root / "c").c_str(), 1);
  setenv("TARNO_DRIVE_E", (root / "e").c_str(), 1);
  // The servers' locks in a directory of this run's own, unless one is named.
  const char* locks = std::getenv("TARNO_LOCK_DIR");
  if (locks == nullptr || *locks == '\0') {
    std::filesystem::create_directory(root / "locks");
    std::filesystem::permissions(root / "locks", std::filesystem::perms::owner_all);
    setenv("TARNO_LOCK_DIR", (root / "locks").c_str(), 1);
  }
  std::filesystem::current_path(root);

  std::string content(kFileBytes, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 + 7);
  std::vector<std::string> sources;
  for (int i = 0; i < kRequests; ++i) {
    const std::string name = Numbered("F", i, ".BIN");
    sources.push_back((root / "e/FILES" / name).string());
    WriteBytes(sources.back(), content);
    WriteBytes((root / "c/REQUESTS" / Numbered("LAN", i, ".REQ")).string(),
               std::string("COPY E:\\FILES\\")
                   .append(name)
                   .append(" C:\\NODE1\\")
                   .append(name)
                   .append("\r\nBENCH\r\nNODE 1\r\n"));
  }

  SystemClock clock;
  ScriptedKeyboard keys;
  ConsoleBackend backend;  // draws nothing
  Console console(backend, keys, clock);
  SystemCommandRunner runner(&console);
  NoMultitasker multitasker;
  Server server(console, runner, multitasker);
  server.config.RequestDir = "C:\\REQUESTS\\";
  RefreshClock(server);
  UpdateNowSeconds(server);
  OpenLogFile(server, "C:\\LOGS\\ACTIVITY.LOG");
  CloseLog(server);

  const auto serveStart = std::chrono::steady_clock::now();
  ScanRequests(server);
  const double serveSeconds = Seconds(std::chrono::steady_clock::now() - serveStart).count();

  int delivered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "c/NODE1"))
    if (entry.file_size() == kFileBytes) ++delivered;
  const bool requestsLeft = !std::filesystem::is_empty(root / "c/REQUESTS");

  // cp, once for all files, and once per file as the server runs one copy per request.
  std::vector<std::string> cpAll = {"cp", "-p"};
  cpAll.insert(cpAll.end(), sources.begin(), sources.end());
  cpAll.push_back((root / "cp_single").string());
  const auto singleStart = std::chrono::steady_clock::now();
  const bool singleOk = RunProgram(cpAll);
  const double singleSeconds = Seconds(std::chrono::steady_clock::now() - singleStart).count();
  const auto eachStart = std::chrono::steady_clock::now();
  bool eachOk = true;
  for (const std::string& source : sources)
    eachOk = RunProgram({"cp", "-p", source, (root / "cp_each").string()}) && eachOk;
  const double eachSeconds = Seconds(std::chrono::steady_clock::now() - eachStart).count();

  std::printf("requests served:        %d of %d (64 KB each, logging on)%s\n", delivered, kRequests,
              requestsLeft ? ", request files left over!" : "");
  std::printf("one pass:               %.3f s, %.0f requests per second\n", serveSeconds,
              kRequests / serveSeconds);
  tarno::bench::Verdict("requests per second", kRequests / serveSeconds, "at least", 500, 0);
  std::printf("cp, one process:        %.3f s%s\n", singleSeconds, singleOk ? "" : " (failed)");
  std::printf("cp, one process a file: %.3f s%s\n", eachSeconds, eachOk ? "" : " (failed)");

  bool latency_ok = true;
  const std::string program = ServerProgram(argc, argv);
  struct Setting {
    const char* label;
    const char* scanLine;
    int requests;
  };
  for (const Setting& setting : {Setting{"SCAN 1", "SCAN 1", 20}, Setting{"SCAN 2", "SCAN 2", 20},
                                 Setting{"no SCAN line", nullptr, 40}}) {
    const Latency latency = MeasureLatency(program, root, setting.scanLine, setting.requests);
    if (!latency.started) {
      std::printf("latency, %-12s the server %s did not start\n", setting.label, program.c_str());
      latency_ok = false;
      continue;
    }
    if (latency.delivered < setting.requests) latency_ok = false;
    std::printf("latency, %-12s median %7.1f ms, p95 %7.1f ms (%d of %d delivered)\n",
                setting.label, 1000 * Percentile(latency.seconds, 0.5),
                1000 * Percentile(latency.seconds, 0.95), latency.delivered, setting.requests);
  }

  std::filesystem::current_path("/");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return delivered == kRequests && !requestsLeft && latency_ok ? 0 : 1;
}
