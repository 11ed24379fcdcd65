// SPDX-License-Identifier: MIT
// Listing conversion speed and memory: converts a generated listing of about 100 MB
// quick and headless, beside `cat` of the same file, then the peak memory of a 10 MB
// and a 1 GB listing. Generating and converting each run in a fresh child process
// (this program started again with --generate or --convert), so the parent stays
// small and each peak memory figure is its own: ru_maxrss from wait4 (which also
// counts the small parent that spawned the child) and the child's own VmHWM. The same
// listing is then converted with /L against a CD-ROM directory that holds the first
// 1000 names the listing gives (a large CD-ROM directory; most entries are looked up
// and not found, as in a disc's master index), beside the plain run.
//
//   convert_bench [--mb N]    throughput listing of N MB (default 100)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/scripted_keys.h"
#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/listing_header.h"

extern char** environ;

namespace {

using namespace tarno;

// The shared listings lie beside the repository (../shared/data/listings), or where
// TARNO_SHARED_DATA points.
std::filesystem::path SharedListings() {
  if (const char* data = std::getenv("TARNO_SHARED_DATA"); data && *data) {
    return std::filesystem::path(data) / "listings";
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "shared" /
         "data" / "listings";
}

// The shared listings joined, without Ctrl-Z (it would end the source early), or
// empty when they are absent.
std::string SharedBlock() {
  std::string block;
  const std::filesystem::path shared = SharedListings();
  std::error_code error;
  if (!std::filesystem::is_directory(shared, error)) return block;
  std::vector<std::filesystem::path> files;
  for (const auto& file : std::filesystem::directory_iterator(shared)) {
    if (file.path().extension() != ".md") files.push_back(file.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    for (char c : bytes.str()) {
      if (c != '\x1A') block.push_back(c);
    }
    if (!block.empty() && block.back() != '\n') block += "\r\n";
  }
  return block;
}

// About 2 MB of made-up entries with continuation lines, for a machine without the
// shared listings.
std::string GeneratedBlock() {
  static const char* const kWords[] = {"utility",       "the",      "archive", "for",    "CP/M",
                                       "disk",          "version",  "with",    "source", "and",
                                       "documentation", "terminal", "program", "a",      "new",
                                       "graphics",      "of"};
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  auto words = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i) text += ' ';
      text += kWords[next(sizeof kWords / sizeof kWords[0])];
    }
    return text;
  };
  std::string block;
  char line[64];
  while (block.size() < 2'000'000) {
    std::snprintf(line, sizeof line, "FILE%04u.ZIP  %6u  %02u-%02u-9%u  ", next(10000),
                  next(900000), next(12) + 1, next(28) + 1, next(10));
    block += line + words(static_cast<int>(next(12)) + 2) + "\r\n";
    for (std::uint32_t c = next(4); c > 0; --c) {
      block += std::string(31, ' ') + "| " + words(static_cast<int>(next(8)) + 3) + "\r\n";
    }
  }
  return block;
}

std::uint64_t Generate(const std::string& path, std::uint64_t bytes, const std::string& block) {
  std::ofstream out(path, std::ios::binary);
  std::uint64_t written = 0;
  while (written < bytes) {
    std::size_t n = block.size();
    if (bytes - written < n) {
      // The last piece ends at a line end near the size asked for.
      const std::size_t end = block.rfind('\n', bytes - written);
      if (end == std::string::npos) break;
      out.write(block.data(), static_cast<std::streamsize>(end + 1));
      written += end + 1;
      break;
    }
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  out.close();
  return written;
}

// The peak resident memory of this process in KB, from /proc/self/status.
long OwnPeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The child: one conversion, quick and headless, as a batch run does it; prints its
// own peak memory.
int ConvertChild(const char* source, const char* output, const char* cd_rom = nullptr) {
  int code = 0;
  {
    ConsoleBackend backend;
    ScriptedKeyboard keys;
    SystemClock clock;
    Console console(backend, keys, clock);
    Converter converter(console);
    ConverterState& state = converter.state;
    SetStartValues(state);
    state.cdRomPath = "D:\\CPM\\";
    state.options.quick = true;
    if (cd_rom != nullptr) {
      setenv("TARNO_DRIVE_D", cd_rom, 1);
      state.options.lookUpOnCdRom = true;
    }
    if (state.sourceListing.OpenRead(source) != 0 || state.outputListing.Create(output) != 0) {
      std::fprintf(stderr, "cannot open %s or %s\n", source, output);
      return 1;
    }
    WriteListingHeader(converter);
    ConvertListing(converter);
    state.sourceListing.Close();
    code = state.outputListing.Close() == 0 ? 0 : 1;
  }
  std::printf("%ld\n", OwnPeakKb());
  return code;
}

// The CD-ROM directory D:\CPM\ of the look-up run: one small file for each of the
// first `count` names that start a line of the block.
void MakeCdRom(const std::string& root, const std::string& block, std::size_t count) {
  const std::filesystem::path directory = std::filesystem::path(root) / "CPM";
  std::filesystem::create_directories(directory);
  std::size_t made = 0;
  std::size_t start = 0;
  while (made < count && start < block.size()) {
    const std::size_t end = std::min(block.find('\n', start), block.size());
    const std::string_view line(block.data() + start, end - start);
    start = end + 1;
    const std::string_view name = line.substr(0, std::min(line.find(' '), std::size_t{12}));
    if (name.empty() || name.find_first_of("/\\\r\t.") == 0) continue;
    if (name.find_first_of("/\\\r\t") != std::string_view::npos) continue;
    const std::filesystem::path file = directory / std::string(name);
    if (std::filesystem::exists(file)) continue;
    std::ofstream(file, std::ios::binary) << "x";
    ++made;
  }
}

int GenerateChild(const char* path, const char* megabytes, const char* cd_rom = nullptr) {
  std::string block = SharedBlock();
  const bool shared = !block.empty();
  if (!shared) block = GeneratedBlock();
  if (cd_rom != nullptr) MakeCdRom(cd_rom, block, 1000);
  const std::uint64_t size =
      Generate(path, std::strtoull(megabytes, nullptr, 10) * 1'000'000, block);
  std::printf("%llu %s %.2f\n", static_cast<unsigned long long>(size),
              shared ? "shared" : "generated", static_cast<double>(block.size()) / 1e6);
  return 0;
}

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  bool ok = false;
};

// Runs a program to its end; its peak memory comes from wait4.
Run Measure(const std::vector<std::string>& args, const char* stdout_path = nullptr) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_path)
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY | O_TRUNC, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.maxRssKb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Conversion {
  Run run;
  long ownPeakKb = -1;
};

Conversion ConvertInChild(const std::string& self, const std::string& dir,
                          const std::string& source, const std::string& out,
                          const std::string& cd_rom = "") {
  const std::string report = dir + "/report.txt";
  { std::ofstream create(report); }
  Conversion conversion;
  std::vector<std::string> args = {self, "--convert", source, out};
  if (!cd_rom.empty()) args.push_back(cd_rom);
  conversion.run = Measure(args, report.c_str());
  conversion.ownPeakKb = std::strtol(ReadText(report).c_str(), nullptr, 10);
  return conversion;
}

// Generates a listing of about `megabytes` MB; returns its size in bytes.
std::uint64_t GenerateInChild(const std::string& self, const std::string& dir,
                              const std::string& path, std::uint64_t megabytes,
                              std::string* what = nullptr, const std::string& cd_rom = "") {
  const std::string report = dir + "/report.txt";
  { std::ofstream create(report); }
  std::vector<std::string> args = {self, "--generate", path, std::to_string(megabytes)};
  if (!cd_rom.empty()) args.push_back(cd_rom);
  Measure(args, report.c_str());
  std::istringstream text(ReadText(report));
  std::uint64_t size = 0;
  std::string kind, block;
  text >> size >> kind >> block;
  if (what) {
    *what = kind == "shared" ? "the shared listings, Ctrl-Z removed" : "generated";
    *what += " (" + block + " MB block repeated)";
  }
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--convert") == 0)
    return ConvertChild(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--generate") == 0)
    return GenerateChild(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  std::uint64_t throughput_mb = 100;
  if (argc == 3 && std::strcmp(argv[1], "--mb") == 0)
    throughput_mb = std::strtoull(argv[2], nullptr, 10);

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  char pattern[] = "/tmp/tarno-convert-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const std::string source = dir + "/SOURCE.LST";
  const std::string output = dir + "/OUTPUT.LST";
  int failures = 0;

  // Throughput, beside cat of the same file (the page cache is warm for both).
  std::string what;
  const std::string cd_rom = dir + "/cdrom";
  const std::uint64_t bytes = GenerateInChild(self, dir, source, throughput_mb, &what, cd_rom);
  std::printf("source lines: %s\n", what.c_str());
  const Run cat = Measure({"cat", source}, "/dev/null");
  const Conversion convert = ConvertInChild(self, dir, source, output);
  const double out_mb = static_cast<double>(std::filesystem::file_size(output)) / 1e6;
  failures += !cat.ok + !convert.run.ok;
  std::printf("\n%-28s %9s %9s %14s %12s\n", "", "seconds", "MB/s", "ru_maxrss", "own VmHWM");
  std::printf("%-28s %9.3f %9.1f %11ld KB %12s\n", "cat > /dev/null", cat.seconds,
              static_cast<double>(bytes) / 1e6 / cat.seconds, cat.maxRssKb, "");
  std::printf("%-28s %9.3f %9.1f %11ld KB %9ld KB\n", "convert (quick, headless)",
              convert.run.seconds, static_cast<double>(bytes) / 1e6 / convert.run.seconds,
              convert.run.maxRssKb, convert.ownPeakKb);
  std::printf("  source %.1f MB, output %.1f MB (MB = 10^6 bytes)\n",
              static_cast<double>(bytes) / 1e6, out_mb);
  std::filesystem::remove(output);
  const Conversion look_up = ConvertInChild(self, dir, source, output, cd_rom);
  failures += !look_up.run.ok;
  std::printf("%-28s %9.3f %9.1f %11ld KB %9ld KB\n", "convert /L (1000 files)",
              look_up.run.seconds, static_cast<double>(bytes) / 1e6 / look_up.run.seconds,
              look_up.run.maxRssKb, look_up.ownPeakKb);
  std::printf("  /L takes %.1f times the plain run\n", look_up.run.seconds / convert.run.seconds);
  std::filesystem::remove(output);
  std::filesystem::remove(source);

  // Peak memory against the listing's size: it must not grow.
  std::printf("\n%-12s %14s %12s %9s\n", "listing", "ru_maxrss", "own VmHWM", "MB/s");
  for (const std::uint64_t mb : {10ull, 1000ull}) {
    const std::uint64_t size = GenerateInChild(self, dir, source, mb);
    const Conversion conversion = ConvertInChild(self, dir, source, output);
    failures += !conversion.run.ok;
    std::printf("%9.0f MB %11ld KB %9ld KB %9.1f\n", static_cast<double>(size) / 1e6,
                conversion.run.maxRssKb, conversion.ownPeakKb,
                static_cast<double>(size) / 1e6 / conversion.run.seconds);
    std::filesystem::remove(output);
    std::filesystem::remove(source);
  }
  std::filesystem::remove_all(dir);
  if (failures) std::printf("\n%d run(s) failed\n", failures);
  return failures ? 1 : 0;
}
