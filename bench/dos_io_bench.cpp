// SPDX-License-Identifier: MIT
// DOS I/O benchmark: reading a large listing line by line with TextFile against
// `wc -l`, and the built-in COPY against `cp`, on the same files in the same run.
//
//   dos_io_bench [listing-MB] [copy-MB]     (defaults 300 and 1024)
//
// Targets: line reading at least half the speed of `wc -l`; COPY within 1.2 times
// the time of `cp`. The file is in the page cache first, so both sides see the same
// cache; the line reader and `wc -l` run in alternating rounds, each side's best round
// is its figure and the ratio of the bests is judged, with the median of the rounds'
// own ratios printed beside it. The exit code is 2 when the copy failed. Temporary
// files are removed at the end.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/dos/text_file.h"
#include "common/shell/command_interpreter.h"
#include "common/shell/program_spawn.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::Seconds;
using tarno::bench::WriteLargeFile;

constexpr int kRuns = 3;

double MegabytesPerSecond(std::uintmax_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0;
}

// The sample listings beside the repository, or TARNO_LISTINGS.
fs::path ListingsDirectory() {
  if (const char* given = std::getenv("TARNO_LISTINGS"); given && *given) return given;
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "data" /
         "listings";
}

// Lines of real listings with DOS line ends, or generated ones when none are there.
std::string ListingBlock() {
  std::string block;
  std::error_code error;
  const fs::path directory = ListingsDirectory();
  if (fs::is_directory(directory, error)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
      if (entry.is_regular_file() && entry.path().extension() != ".md") {
        files.push_back(entry.path());
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A Ctrl-Z ends a DOS text: the copies after the first one would go unread.
        line.erase(std::remove(line.begin(), line.end(), '\x1A'), line.end());
        block += line;
        block += "\r\n";
      }
    }
  }
  if (!block.empty()) {
    std::printf("listing lines from %s\n", directory.c_str());
    return block;
  }
  std::printf("no sample listings found: generated lines\n");
  for (int i = 0; i < 20000; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "FILE%04d.ZIP   %7d  %02d-%02d-%02d  A program of some kind, number %d, "
                  "for the PC",
                  i, (i * 7919) % 2000000, 1 + i % 12, 1 + i % 28, 80 + i % 20, i);
    block += line;
    block += "\r\n";
    if (i % 3 == 0) block += "                              | and its second line\r\n";
  }
  return block;
}

void WriteRepeated(const fs::path& path, const std::string& block, std::uintmax_t bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  for (std::uintmax_t written = 0; written < bytes; written += block.size()) {
    std::fwrite(block.data(), 1, block.size(), out);
  }
  std::fclose(out);
}

void ReadOnce(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(1 << 20);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
}

void Run(const std::string& program, const std::vector<std::string>& argv) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  tarno::SpawnAndWait(program, argv, null);
  close(null);
}

struct Cleanup {
  fs::path directory;
  ~Cleanup() {
    std::error_code error;
    fs::remove_all(directory, error);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::uintmax_t listingBytes =
      static_cast<std::uintmax_t>(argc > 1 ? std::atol(argv[1]) : 300) << 20;
  const std::uintmax_t copyBytes = static_cast<std::uintmax_t>(argc > 2 ? std::atol(argv[2]) : 1024)
                                   << 20;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-io-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  Cleanup cleanup{pattern};
  const fs::path dir = pattern;
  unsetenv("COMSPEC");

  // ---- Line reading ----
  const fs::path listing = dir / "BIG.LST";
  WriteRepeated(listing, ListingBlock(), listingBytes);
  const std::uintmax_t listingSize = fs::file_size(listing);
  ReadOnce(listing);

  std::size_t lines = 0;
  auto open = [&](tarno::TextFile& file) {
    if (file.OpenRead(listing.string()) != 0) {
      std::fprintf(stderr, "cannot open %s\n", listing.c_str());
      std::exit(2);
    }
  };
  // Each line as a view into the read buffer, as a reading loop can take it.
  auto read_views = [&] {
    tarno::TextFile file;
    open(file);
    lines = 0;
    std::size_t characters = 0;
    for (bool got = true;;) {
      std::string_view line = file.NextLine(got);
      if (!got) break;
      characters += line.size();
      ++lines;
    }
    file.Close();
    if (characters == 0 && lines > 1) std::exit(3);  // keeps the loop from being dropped
  };
  // The same with a copy of every line into a string of the caller's.
  auto read_copies = [&] {
    tarno::TextFile file;
    open(file);
    std::string line;
    while (file.ReadLine(line)) {
    }
    file.Close();
  };
  const std::string wc = tarno::FindOnPath("wc", tarno::SearchPath());
  // Rounds that alternate the reader and wc, so a busy moment of the machine weighs on
  // both alike; each side's best round is its figure, and the ratio of the two bests
  // is the one judged (the median of the rounds' own ratios is shown beside it).
  constexpr int kRounds = 9;
  double textFileSeconds = 1e30, lineCopySeconds = 1e30, wcSeconds = 1e30;
  std::vector<double> roundRatios;
  for (int round = 0; round < kRounds; ++round) {
    const double views = Seconds(read_views);
    textFileSeconds = std::min(textFileSeconds, views);
    lineCopySeconds = std::min(lineCopySeconds, Seconds(read_copies));
    if (!wc.empty()) {
      const double counted = Seconds([&] { Run(wc, {wc, "-l", listing.string()}); });
      wcSeconds = std::min(wcSeconds, counted);
      roundRatios.push_back(counted / views);
    }
  }
  std::sort(roundRatios.begin(), roundRatios.end());
  fs::remove(listing);

  std::printf("\nline reading, %.0f MB, %zu lines\n", static_cast<double>(listingSize) / 1048576.0,
              lines);
  std::printf("  TextFile::NextLine  %8.3f s  %8.1f MB/s\n", textFileSeconds,
              MegabytesPerSecond(listingSize, textFileSeconds));
  std::printf("  TextFile::ReadLine  %8.3f s  %8.1f MB/s  (each line copied)\n", lineCopySeconds,
              MegabytesPerSecond(listingSize, lineCopySeconds));
  if (wc.empty()) {
    std::printf("  wc -l               not found on PATH\n");
  } else {
    const double ratio = wcSeconds / textFileSeconds;  // speed of TextFile relative to wc
    std::printf("  wc -l               %8.3f s  %8.1f MB/s\n", wcSeconds,
                MegabytesPerSecond(listingSize, wcSeconds));
    std::printf(
        "  TextFile speed / wc speed = %.2f, median of %d rounds %.2f (target at least 0.50): %s\n",
        ratio, kRounds, roundRatios[roundRatios.size() / 2], ratio >= 0.5 ? "met" : "MISSED");
  }

  // ---- Copying ----
  const fs::path source = dir / "LARGE.BIN";
  const fs::path copyTarget = dir / "COPY.BIN";
  const fs::path cpTarget = dir / "CP.BIN";
  WriteLargeFile(source, copyBytes);
  const std::uintmax_t sourceSize = fs::file_size(source);
  ReadOnce(source);
  const std::string tail = "/C COPY " + source.string() + " " + copyTarget.string() + " > NUL";
  const std::string cp = tarno::FindOnPath("cp", tarno::SearchPath());

  // Alternating runs, each into a fresh file, so dirty pages weigh on both sides alike.
  double copySeconds = 1e30;
  double cpSeconds = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    fs::remove(copyTarget);
    copySeconds = std::min(copySeconds, Seconds([&] { tarno::RunBuiltInCommand(tail); }));
    if (!cp.empty()) {
      fs::remove(cpTarget);
      cpSeconds =
          std::min(cpSeconds, Seconds([&] {
                     Run(cp, {cp, "--preserve=timestamps", source.string(), cpTarget.string()});
                   }));
    }
  }
  const bool copied = fs::exists(copyTarget) && fs::file_size(copyTarget) == sourceSize;

  std::printf("\ncopying, %.0f MB\n", static_cast<double>(sourceSize) / 1048576.0);
  std::printf("  built-in COPY       %8.3f s  %8.1f MB/s%s\n", copySeconds,
              MegabytesPerSecond(sourceSize, copySeconds), copied ? "" : "  (COPY FAILED)");
  if (cp.empty()) {
    std::printf("  cp                  not found on PATH\n");
  } else {
    const double ratio = copySeconds / cpSeconds;
    std::printf("  cp                  %8.3f s  %8.1f MB/s\n", cpSeconds,
                MegabytesPerSecond(sourceSize, cpSeconds));
    std::printf("  COPY time / cp time = %.2f (target at most 1.20): %s\n", ratio,
                ratio <= 1.2 ? "met" : "MISSED");
  }
  return copied ? 0 : 2;
}
