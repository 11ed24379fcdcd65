// SPDX-License-Identifier: MIT
// Fuzz target: the ISO 9660 image reader. The input is an image from its volume
// descriptors on (sector 16; the empty system area is put in front), mapped as drive Z:
// and walked through the DOS services: every directory searched, every file opened,
// read as text, sized and copied out, and read raw through the image back-end.
// Properties: no crash or hang, memory bounded; a copy is either the file's full size
// or an error with nothing left behind; a raw read moves on with every call until the
// file's size (all its extents) and gives nothing after it, or fails with 100; the
// drive is never written. Seeds: make_image_seeds.py.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_services.h"
#include "common/dos/image_back_end.h"
#include "common/dos/text_file.h"
#include "common/system/run_time_error.h"
#include "common/testing/fuzz_support.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

constexpr int kDeepest = 6;
constexpr int kMostEntries = 400;
// A file of several extents may name the same sectors again and again: raw reads
// stop after this much.
constexpr std::uint64_t kMostRawBytes = 16u << 20;

struct Walk {
  std::string out;  // the host directory copies go to
  std::shared_ptr<ImageBackEnd> image;
  int entries = 0;
};

// The file read raw, from the back-end path of record names.
void ReadRaw(const std::string& image_path, std::uint64_t size, Walk& walk) {
  if (!walk.image) return;
  std::unique_ptr<FileReader> reader;
  const int opened = walk.image->OpenRead(image_path, reader);
  if (opened != 0) {
    TARNO_FUZZ_CHECK(opened == 100);  // a file whose later extents have no records
    return;
  }
  EntryInfo info;
  TARNO_FUZZ_CHECK(reader->Info(info) == 0 && info.size == size);
  static char buffer[70000];
  std::uint64_t total = 0;
  for (std::size_t ask = sizeof buffer; total < kMostRawBytes; ask = ask * 7 % sizeof buffer + 1) {
    std::size_t got = 0;
    const int error = reader->Read(buffer, ask, got);
    if (error != 0) {
      TARNO_FUZZ_CHECK(error == 100);
      return;
    }
    TARNO_FUZZ_CHECK(got <= ask);
    total += got;
    TARNO_FUZZ_CHECK(total <= size);
    if (total == size) {
      TARNO_FUZZ_CHECK(reader->Read(buffer, ask, got) == 0 && got == 0);
      return;
    }
    TARNO_FUZZ_CHECK(got > 0);  // never a call that reads nothing before the end
  }
}

void ReadFile(const std::string& path, std::uint64_t size, Walk& walk) {
  if (size > (8u << 20)) return;  // a claimed size past the input cannot be read anyway
  TextFile file;
  if (file.OpenRead(path) == 0) {
    try {
      std::string line;
      for (int lines = 0; lines < 2000 && file.ReadLine(line); ++lines) {
        TARNO_FUZZ_CHECK(line.size() <= 255);
      }
    } catch (const RunTimeError& error) {
      TARNO_FUZZ_CHECK(error.Number() == 100);
    }
    file.Close();
  }
  const std::string target = walk.out + "/COPY.BIN";
  unlink(target.c_str());
  const int copied = CopyFile(path, "C:\\COPY.BIN");
  struct stat st;
  const bool there = stat(target.c_str(), &st) == 0;
  if (copied == 0) {
    TARNO_FUZZ_CHECK(there && static_cast<std::uint64_t>(st.st_size) == size);
  } else {
    TARNO_FUZZ_CHECK(!there);
  }
}

// `directory` is a DOS path (Z:\DIR\), `image_directory` the same as record names (/DIR/).
void WalkDirectory(const std::string& directory, const std::string& image_directory, int depth,
                   Walk& walk) {
  DirectorySearch search;
  for (int found = search.FindFirst(directory + "*.*", 0x16); found == 0;
       found = search.FindNext()) {
    if (++walk.entries > kMostEntries) return;
    const DirectoryEntry& entry = search.Current();
    TARNO_FUZZ_CHECK(!entry.name.empty());
    const std::string path = directory + entry.name;
    const std::string image_path = image_directory + entry.hostName;
    std::uint8_t attributes = 0;
    TARNO_FUZZ_CHECK(GetFileAttributes(path, attributes) == 0);
    TARNO_FUZZ_CHECK((attributes & 0x01) != 0);  // read-only, as a CD
    TARNO_FUZZ_CHECK(DeleteFile(path) == 5);
    if ((entry.attributes & 0x10) != 0) {
      if (depth < kDeepest) WalkDirectory(path + "\\", image_path + "/", depth + 1, walk);
      continue;
    }
    std::uint64_t size = 0;
    TARNO_FUZZ_CHECK(GetFileSize(path, size) == 0 && size == entry.size);
    ReadFile(path, size, walk);
    ReadRaw(image_path, size, walk);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzz::WorkDirectory();
  const std::string image = dir + "/disc.iso";
  std::string bytes(16 * 2048, '\0');
  bytes.append(fuzz::AsText(data, size));
  unlink(image.c_str());  // a new inode: the drive opens the new disc
  fuzz::WriteBytes(image, bytes);
  const std::string out = dir + "/out";
  mkdir(out.c_str(), 0700);
  setenv("TARNO_DRIVE_Z", image.c_str(), 1);
  setenv("TARNO_DRIVE_C", out.c_str(), 1);

  DosDrives drives;  // fresh caches for each input
  DosDrivesScope scope(drives);
  Walk walk;
  walk.out = out;
  std::string problem;
  ImageBackEnd::Open(image, walk.image, problem);
  WalkDirectory("Z:\\", "/", 0, walk);
  TextFile file;
  TARNO_FUZZ_CHECK(file.Create("Z:\\NEW.TXT") == 5 || file.Create("Z:\\NEW.TXT") == 152);
  return 0;
}
