// SPDX-License-Identifier: MIT
// Name look-up benchmark: the per-directory name index against a directory of many
// files, in one run, each figure beside its reference as a ratio.
//
//   lookup_bench [listing-MB]      (default 100)
//
// 1. Requests into a node directory: 1,000 requests' worth of the DOS layer's work in
//    the destination directory (the temporary created, the rename to the final name,
//    the look-ups of both) into a directory of 20,000 other files, against the same
//    into an empty one. Target: at most 2 times the empty directory's time.
// 2. The converter's /L: `tarnodir /B /L /Q` on a listing of about 100 MB whose entries
//    name files of a CD-ROM directory of 2,000 files, against `tarnodir /B /Q` on the
//    same listing plus one stat of every file of the directory. Target: at most 1.3
//    times that.
// The exit code is 2 when the work directory cannot be made.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::Seconds;

void Touch(const fs::path& path, std::size_t bytes = 0) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

// One request's work in the node directory, as the server does it.
bool Request(int number) {
  const std::string base = "C:\\NODE\\GAME" + std::to_string(number);
  tarno::TextFile temporary;
  if (temporary.Create(base + ".TMP") != 0) return false;
  temporary.WriteLine("the delivered file");
  if (temporary.Close() != 0) return false;
  std::uint8_t attributes = 0;
  if (tarno::GetFileAttributes(base + ".TMP", attributes) != 0) return false;
  if (tarno::RenameFile(base + ".TMP", base + ".ZIP") != 0) return false;
  tarno::DirectorySearch search;
  return search.FindFirst(base + ".ZIP", 0x20) == 0 && search.FindFirst(base + ".TMP", 0x20) == 2;
}

double RequestsInto(const fs::path& site, int others) {
  fs::remove_all(site);
  fs::create_directories(site / "NODE");
  for (int i = 0; i < others; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file%05d.zip", i);
    Touch(site / "NODE" / name);
  }
  setenv("TARNO_DRIVE_C", site.c_str(), 1);
  tarno::DosDrives drives;  // as a fresh server starts
  tarno::DosDrivesScope scope(drives);
  bool ok = true;
  const double seconds = Seconds([&] {
    for (int i = 0; i < 1000; ++i) ok = Request(i) && ok;
  });
  if (!ok) std::printf("  (a request failed)\n");
  return ok ? seconds : 1e30;
}

int RunConverter(const fs::path& work, const std::string& program, const std::string& switches) {
  const std::string command = "cd '" + work.string() + "' && '" + program + "' " + switches +
                              " </dev/null >screen.txt 2>&1";
  return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::uintmax_t listing_bytes =
      static_cast<std::uintmax_t>(argc > 1 ? std::atol(argv[1]) : 100) << 20;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-lookup-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path dir = pattern;
  unsetenv("COMSPEC");
  bool ran = true;

  // ---- 1. Requests into a node directory ----
  double empty = 1e30, full = 1e30;
  for (int run = 0; run < 3; ++run) {  // alternating, best of three each
    empty = std::min(empty, RequestsInto(dir / "empty", 0));
    full = std::min(full, RequestsInto(dir / "full", 20000));
  }
  const double request_ratio = full / empty;
  std::printf("1,000 requests into a node directory\n");
  std::printf("  empty directory         %8.3f s  %8.0f requests/s\n", empty, 1000 / empty);
  std::printf("  20,000 other files      %8.3f s  %8.0f requests/s\n", full, 1000 / full);
  tarno::bench::Verdict("time 20,000 / time empty", request_ratio, "at most", 2.0);
  fs::remove_all(dir / "empty");
  fs::remove_all(dir / "full");

  // ---- 2. The converter's /L look-ups ----
  const std::string converter =
      (fs::absolute(argv[0]).parent_path().parent_path() / "bin" / "tarnodir").string();
  if (!fs::exists(converter)) {
    std::printf("\n/L look-ups: %s not built\n", converter.c_str());
  } else {
    const fs::path work = dir / "convert";
    fs::create_directories(work / "cd" / "FILES");
    for (int i = 0; i < 2000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FILE%04d.ZIP", i);
      Touch(work / "cd" / "FILES" / name, static_cast<std::size_t>(i % 97));
    }
    {
      std::ofstream listing(work / "cd" / "FILES.LST", std::ios::binary);
      std::uintmax_t written = 0;
      for (int i = 0; written < listing_bytes; ++i) {
        char line[160];
        const int n = std::snprintf(line, sizeof line,
                                    "FILE%04d.ZIP   %7d  %02d-%02d-%02d  A program of some kind, "
                                    "number %d, for the PC\r\n",
                                    i % 2500, i % 99991, 1 + i % 12, 1 + i % 28, 80 + i % 20, i);
        listing.write(line, n);
        written += static_cast<std::uintmax_t>(n);
      }
    }
    {
      std::ofstream header(work / "TARNOHDR.DAT", std::ios::binary);
      for (int i = 0; i < 8; ++i) header << "header line\r\n";
      std::ofstream config(work / "TARNODIR.CFG", std::ios::binary);
      config << "MASK DIR?.LST\r\nDIRS 1\r\nSKIP 0\r\nEND\r\nE:\\FILES.LST E:\\FILES\r\n";
    }
    setenv("TARNO_DRIVE_E", (work / "cd").c_str(), 1);
    double plain = 1e30, stats = 1e30, looked_up = 1e30;
    int status = 0;
    for (int run = 0; run < 2; ++run) {
      fs::remove(work / "DIR1.LST");
      plain = std::min(plain, Seconds([&] { status |= RunConverter(work, converter, "/B /Q"); }));
      stats = std::min(stats, tarno::bench::StatEveryFile({work / "cd" / "FILES"}));
      fs::remove(work / "DIR1.LST");
      looked_up = std::min(looked_up,
                           Seconds([&] { status |= RunConverter(work, converter, "/B /L /Q"); }));
    }
    std::printf("\nconverter on a %.0f MB listing, CD-ROM directory of 2,000 files\n",
                static_cast<double>(listing_bytes) / 1048576.0);
    std::printf("  tarnodir /B /Q          %8.3f s\n", plain);
    std::printf("  one stat of every file  %8.3f s\n", stats);
    std::printf("  tarnodir /B /L /Q       %8.3f s%s\n", looked_up,
                status == 0 ? "" : "  (A RUN FAILED)");
    tarno::bench::Verdict("time /L / (time plain + stats)", looked_up / (plain + stats), "at most",
                          1.3);
    ran = status == 0;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ran ? 0 : 2;
}
