// SPDX-License-Identifier: MIT
// CD-ROM image benchmark, in one run:
// 1. the built-in COPY of a 200 MB file out of an ISO 9660 image, against libcdio's own
//    extractor `iso-read` on the same file (target: at least 0.8 times its speed);
// 2. a plain-name size look-up in an image directory of 10,000 entries: the first (the
//    directory is read) and the average of the following ones (target: well under a
//    millisecond, here at most 0.1 ms);
// 3. memory: the peak resident size grows by less than 32 MB over the whole run, so it
//    does not follow the image's size.
//
//   image_bench [copy-MB]      (default 200)
//
// Needs xorriso to build the image and iso-read for the reference; without them it
// says so and ends with 0. The exit code is 2 when the copy or a look-up failed.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_services.h"
#include "common/shell/command_interpreter.h"

namespace {

namespace fs = std::filesystem;
using tarno::bench::Seconds;
using tarno::bench::WriteLargeFile;

long PeakKilobytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

bool Have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uintmax_t copy_bytes = static_cast<std::uintmax_t>(argc > 1 ? std::atol(argv[1]) : 200)
                                    << 20;
  if (!Have("xorriso") || !Have("iso-read")) {
    std::printf("image_bench: xorriso and iso-read are needed (Debian: xorriso, libcdio-utils)\n");
    return 0;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarno-image-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path dir = pattern;
  unsetenv("COMSPEC");
  const long peak_at_start = PeakKilobytes();

  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "BIG");
  fs::create_directories(tree / "MANY");
  WriteLargeFile(tree / "BIG" / "BIG.DAT", copy_bytes);
  for (int i = 0; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%05d.DAT", i);
    std::ofstream(tree / "MANY" / name) << i;
  }
  const fs::path image = dir / "disc.iso";
  if (std::system(("xorriso -as mkisofs -quiet -o '" + image.string() + "' '" + tree.string() +
                   "' >/dev/null 2>&1")
                      .c_str()) != 0) {
    std::printf("image_bench: xorriso could not build the image\n");
    return 2;
  }
  fs::remove_all(tree);
  setenv("TARNO_DRIVE_E", image.c_str(), 1);
  tarno::DosDrives drives;
  tarno::DosDrivesScope scope(drives);

  // ---- 1. COPY against iso-read, alternating, best of three ----
  const fs::path copy = dir / "COPY.DAT";
  const fs::path reference = dir / "ISOREAD.DAT";
  const std::string command = "/C COPY E:\\BIG\\BIG.DAT " + copy.string() + " > NUL";
  const std::string iso_read = "iso-read -i '" + image.string() + "' -e /BIG/BIG.DAT -o '" +
                               reference.string() + "' >/dev/null 2>&1";
  double ours = 1e30, theirs = 1e30;
  // The image into the page cache for both; the runs below check what it copied.
  [[maybe_unused]] const int warm = std::system(iso_read.c_str());
  for (int run = 0; run < 3; ++run) {
    fs::remove(copy);
    ours = std::min(ours, Seconds([&] { tarno::RunBuiltInCommand(command); }));
    fs::remove(reference);
    theirs = std::min(theirs, Seconds([&] {
                        [[maybe_unused]] const int status = std::system(iso_read.c_str());
                      }));
  }
  std::error_code error;
  const bool copied =
      fs::file_size(copy, error) == copy_bytes && fs::file_size(reference, error) == copy_bytes;
  const double speed_ratio = theirs / ours;
  const double mb = static_cast<double>(copy_bytes) / 1048576.0;
  std::printf("copy of a %.0f MB file out of the image\n", mb);
  std::printf("  built-in COPY        %8.3f s  %8.1f MB/s%s\n", ours, mb / ours,
              copied ? "" : "  (COPY FAILED)");
  std::printf("  iso-read             %8.3f s  %8.1f MB/s\n", theirs, mb / theirs);
  tarno::bench::Verdict("COPY speed / iso-read speed", speed_ratio, "at least", 0.8);
  fs::remove(copy);
  fs::remove(reference);

  // ---- 2. Size look-ups in a directory of 10,000 entries ----
  std::uint64_t size = 0;
  int failures = 0;
  const double first =
      Seconds([&] { failures += tarno::GetFileSize("E:\\MANY\\F05000.DAT", size) != 0; });
  constexpr int kLookUps = 10000;
  const double rest = Seconds([&] {
    for (int i = 0; i < kLookUps; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "e:\\many\\f%05d.dat", (i * 7919) % 10000);
      failures += tarno::GetFileSize(name, size) != 0;
    }
  });
  const double each_ms = rest / kLookUps * 1000;
  std::printf("\nsize look-up by name in an image directory of 10,000 entries\n");
  std::printf("  first (reads the directory) %8.3f ms\n", first * 1000);
  std::printf("  each after it               %8.4f ms%s\n", each_ms,
              failures == 0 ? "" : "  (LOOK-UPS FAILED)");
  tarno::bench::Verdict("each after it, ms", each_ms, "at most", 0.1, 4);

  // ---- 3. Memory ----
  const long grown = PeakKilobytes() - peak_at_start;
  std::printf("\npeak memory over the run, image %.0f MB\n",
              static_cast<double>(fs::file_size(image, error)) / 1048576.0);
  tarno::bench::Verdict("growth of the peak, MB", static_cast<double>(grown) / 1024.0, "at most",
                        32.0, 1);
  fs::remove_all(dir, error);
  return copied && failures == 0 ? 0 : 2;
}
