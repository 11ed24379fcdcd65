// SPDX-License-Identifier: MIT
// The converter's look-ups on the CD-ROM: `tarnodir /B /L /Q` against `tarnodir /B /Q`
// on the same listings plus one stat of every file of the CD-ROM directories (the least
// a look-up of each entry costs), in one run, alternating rounds, the best of each.
// Target: /L within 1.3 times that.
//
//   cd_rom_lookup_bench [tarnodir]     (default <build>/bin/tarnodir)
//
// 1. One big directory: a listing of 10,000 entries, one for each file of one CD-ROM
//    directory.
// 2. Many small directories: a batch of 100 listings, each of 100 entries for the 100
//    files of its own directory.
// A hundredth of the entries name files that are not there. The exit code is 2 when a
// run failed.

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::Seconds;

constexpr int kRounds = 5;

// The files of one CD-ROM directory and the listing that names them.
void MakeDirectory(const fs::path& cd, const std::string& directory, int files, int first,
                   std::ofstream& listing) {
  fs::create_directories(cd / directory);
  for (int i = 0; i < files; ++i) {
    const int number = first + i;
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.ZIP", number % 10000);
    const bool missing = number % 100 == 99;
    if (!missing) {
      const fs::path path = cd / directory / name;
      std::ofstream(path, std::ios::binary)
          << std::string(static_cast<std::size_t>(number % 997), 'x');
      // Dates over twenty years, so every field of the date text changes.
      const time_t when = 315532800 + static_cast<time_t>(number) * 61 * 86400 % (20 * 365 * 86400);
      struct utimbuf times {
        when, when
      };
      utime(path.c_str(), &times);
    }
    char line[160];
    const int n = std::snprintf(
        line, sizeof line,
        "%s  %7d  %02d-%02d-%02d  A program of some kind, number %d, for the "
        "PC, with a description long enough to be cut\r\n",
        name, number % 99991, 1 + number % 12, 1 + number % 28, 80 + number % 20, number);
    listing.write(line, n);
  }
}

void WriteBatchFiles(const fs::path& work, const std::string& listing_lines) {
  std::ofstream header(work / "TARNOHDR.DAT", std::ios::binary);
  for (int i = 0; i < 8; ++i) header << "header line\r\n";
  std::ofstream config(work / "TARNODIR.CFG", std::ios::binary);
  config << "MASK DIR?.LST\r\nDIRS 1\r\nSKIP 0\r\nEND\r\n" << listing_lines;
}

bool Run(const fs::path& work, const std::string& program, const std::string& switches) {
  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("DIR", 0) == 0) fs::remove(entry.path());
  }
  const std::string command = "cd '" + work.string() + "' && '" + program + "' " + switches +
                              " </dev/null >screen.txt 2>&1";
  return std::system(command.c_str()) == 0;
}

// The best seconds of the plain run, of one stat of every file of `directories` and of
// the /L run, in alternating rounds.
struct Times {
  double plain = 1e30;
  double stats = 1e30;
  double lookedUp = 1e30;
};

bool Compare(const fs::path& work, const std::string& program,
             const std::vector<fs::path>& directories, Times& times) {
  bool ok = true;
  for (int round = 0; round < kRounds; ++round) {
    times.plain = std::min(times.plain, Seconds([&] { ok = Run(work, program, "/B /Q") && ok; }));
    times.stats = std::min(times.stats, tarno::bench::StatEveryFile(directories));
    times.lookedUp =
        std::min(times.lookedUp, Seconds([&] { ok = Run(work, program, "/B /L /Q") && ok; }));
  }
  return ok;
}

void Report(const char* title, const Times& times, bool ok) {
  std::printf("%s\n", title);
  std::printf("  tarnodir /B /Q          %8.3f s\n", times.plain);
  std::printf("  one stat of every file  %8.3f s\n", times.stats);
  std::printf("  tarnodir /B /L /Q       %8.3f s%s\n", times.lookedUp,
              ok ? "" : "  (A RUN FAILED)");
  tarno::bench::Verdict("time /L / (time plain + stats)",
                        times.lookedUp / (times.plain + times.stats), "at most", 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program =
      argc > 1 ? std::string(argv[1])
               : (fs::absolute(argv[0]).parent_path().parent_path() / "bin" / "tarnodir").string();
  if (!fs::exists(program)) {
    std::printf("cd_rom_lookup_bench: %s not built\n", program.c_str());
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-cd-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path root = pattern;
  unsetenv("COMSPEC");
  bool ok = true;

  {
    const fs::path work = root / "big";
    fs::create_directories(work / "cd" / "LISTS");
    std::ofstream listing(work / "cd" / "LISTS" / "FILES.LST", std::ios::binary);
    MakeDirectory(work / "cd", "FILES", 10000, 0, listing);
    listing.close();
    WriteBatchFiles(work, "E:\\LISTS\\FILES.LST E:\\FILES\r\n");
    setenv("TARNO_DRIVE_E", (work / "cd").c_str(), 1);
    Times times;
    const bool run_ok = Compare(work, program, {work / "cd" / "FILES"}, times);
    Report("one CD-ROM directory of 10,000 files, one listing", times, run_ok);
    ok = ok && run_ok;
  }
  {
    const fs::path work = root / "small";
    fs::create_directories(work / "cd" / "LISTS");
    std::string lines;
    std::vector<fs::path> directories;
    for (int d = 0; d < 100; ++d) {
      char directory[8];
      std::snprintf(directory, sizeof directory, "D%03d", d);
      std::ofstream listing(work / "cd" / "LISTS" / (std::string(directory) + ".LST"),
                            std::ios::binary);
      MakeDirectory(work / "cd", directory, 100, d * 100, listing);
      directories.push_back(work / "cd" / directory);
      lines += "E:\\LISTS\\" + std::string(directory) + ".LST E:\\" + directory + "\r\n";
    }
    WriteBatchFiles(work, lines);
    setenv("TARNO_DRIVE_E", (work / "cd").c_str(), 1);
    Times times;
    const bool run_ok = Compare(work, program, directories, times);
    std::printf("\n");
    Report("100 CD-ROM directories of 100 files, one listing each", times, run_ok);
    ok = ok && run_ok;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 2;
}
