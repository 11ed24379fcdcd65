// Serves 1,000 request files of 64 KB sources in one pass, with the activity log on,
// through the real built-in COPY, and times it beside `cp` copying the same files.
// Prints requests per second. Run by hand: build/bench/request_bench

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/shell/command_interpreter.h"
#include "common/system/clock.h"
#include "common/system/multitasker.h"
#include "common/testing/scripted_keys.h"
#include "server/activity_log.h"
#include "server/clock_texts.h"
#include "server/request_handling.h"
#include "server/server_state.h"

extern char** environ;

namespace {

constexpr int kRequests = 1000;
constexpr std::size_t kFileBytes = 64 * 1024;

using Seconds = std::chrono::duration<double>;

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Numbered(const char* prefix, int n, const char* suffix) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d%s", prefix, n, suffix);
  return name;
}

// Runs a program with its arguments (no shell) and waits for it.
bool Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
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
  const bool singleOk = Run(cpAll);
  const double singleSeconds = Seconds(std::chrono::steady_clock::now() - singleStart).count();
  const auto eachStart = std::chrono::steady_clock::now();
  bool eachOk = true;
  for (const std::string& source : sources)
    eachOk = Run({"cp", "-p", source, (root / "cp_each").string()}) && eachOk;
  const double eachSeconds = Seconds(std::chrono::steady_clock::now() - eachStart).count();

  std::printf("requests served:        %d of %d (64 KB each, logging on)%s\n", delivered, kRequests,
              requestsLeft ? ", request files left over!" : "");
  std::printf("one pass:               %.3f s, %.0f requests per second (target 500)\n",
              serveSeconds, kRequests / serveSeconds);
  std::printf("cp, one process:        %.3f s%s\n", singleSeconds, singleOk ? "" : " (failed)");
  std::printf("cp, one process a file: %.3f s%s\n", eachSeconds, eachOk ? "" : " (failed)");

  std::filesystem::current_path("/");
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return delivered == kRequests && !requestsLeft ? 0 : 1;
}
