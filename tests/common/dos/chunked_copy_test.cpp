// SPDX-License-Identifier: MIT
#include "common/dos/chunked_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/system/dos_error.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

// A source that gives at most `most` bytes a read, and `error` after `good` reads.
struct PieceSource {
  std::string bytes;
  std::size_t most = 3;
  int good = 1 << 30;
  int error = 0;
  std::size_t at = 0;
  int reads = 0;
  int Read(char* buffer, std::size_t size, std::size_t& got) {
    // The count is compared before it goes up, so `good` reads succeed and the next one fails:
    // with 2, the third read returns `error` and leaves `got` alone.
    if (reads++ == good) return error;
    // Once all bytes are given the last term is 0, so the end of the source is a successful read
    // of nothing.
    got = std::min({size, most, bytes.size() - at});
    std::memcpy(buffer, bytes.data() + at, got);
    at += got;
    return dos_error::kNone;
  }
  PieceReader Reader() {
    // The reader holds a pointer to this source, which must outlive it.
    return [this](char* buffer, std::size_t size, std::size_t& got) {
      return Read(buffer, size, got);
    };
  }
};

TEST(CopyInPieces, CopiesEveryPieceAndStopsWhereAskedOrWhereAReadOrWriteFails) {
  test::ScratchDirectory dir;
  const int out = open((dir / "OUT").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  PieceSource whole{"0123456789abcdef"};
  EXPECT_EQ(CopyInPieces(whole.Reader(), 4, out, {}), dos_error::kNone);
  EXPECT_EQ(dir.Read("OUT"), "0123456789abcdef");

  // Cutting the file does not move its write position; without the seek the next piece would land
  // at 16, behind a run of zeros.
  ASSERT_EQ(ftruncate(out, 0), 0);
  ASSERT_EQ(lseek(out, 0, SEEK_SET), 0);
  PieceSource called_off{"0123456789abcdef"};
  int asked = 0;
  EXPECT_EQ(CopyInPieces(called_off.Reader(), 4, out, [&] { return ++asked == 3; }),
            kCopyCancelled);
  EXPECT_EQ(dir.Read("OUT"), "012345") << "two pieces, then the stop";

  PieceSource bad_sector{"0123456789abcdef", 3, 2, dos_error::kDiskRead};
  EXPECT_EQ(CopyInPieces(bad_sector.Reader(), 4, out, {}), dos_error::kDiskRead);
  close(out);

  const int full = open("/dev/full", O_WRONLY);
  // Writes to this device fail as on a full disk.
  if (full < 0) GTEST_SKIP() << "needs /dev/full";
  PieceSource to_full{"0123456789abcdef"};
  EXPECT_EQ(CopyInPieces(to_full.Reader(), 4, full, {}), dos_error::kDiskWrite);
  close(full);
}

}  // namespace
}  // namespace tarno
