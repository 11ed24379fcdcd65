#include "common/dos/file_copy_into.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/dos/dos_path.h"
#include "common/dos/file_locks.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// Small enough that a stop is heard within a second on a slow drive, large enough
// that the system calls cost nothing beside the bytes.
constexpr std::size_t kFastPiece = std::size_t(8) << 20;
constexpr std::size_t kSlowPiece = std::size_t(1) << 20;

bool Cancelled(const std::function<bool()>& cancelled) { return cancelled && cancelled(); }

// Writes all of data to out; 0 or the DOS error number.
int WriteAll(int out, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = write(out, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    done += static_cast<std::size_t>(put);
  }
  return dos_error::kNone;
}

// copy_file_range where the kernel can, read/write where it cannot, piece by piece.
int CopyPieces(int in, int out, const std::function<bool()>& cancelled) {
  bool fast = true;
  std::vector<char> buffer;
  for (;;) {
    if (Cancelled(cancelled)) return kCopyCancelled;
    if (fast) {
      const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kFastPiece, 0);
      if (n > 0) continue;
      if (n == 0) return dos_error::kNone;
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
          err == ETXTBSY || err == EPERM) {
        fast = false;  // the offsets stay where the last good piece left them
        continue;
      }
      return err == EIO ? dos_error::kDiskRead : DosErrorFromErrno(err, true);
    }
    if (buffer.empty()) buffer.resize(kSlowPiece);
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, false);
    }
    if (got == 0) return dos_error::kNone;
    if (const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
        error != dos_error::kNone)
      return error;
  }
}

}  // namespace

int CopyFileInto(std::string_view dos_source, int out_fd, const std::function<bool()>& cancelled) {
  if (dos_source.find('\0') != std::string_view::npos) return dos_error::kPathNotFound;
  const HostPath source = ResolveDosPath(dos_source, PathUse::kExisting);
  if (source.error != dos_error::kNone) return source.error;
  int in = -1;
  if (const int error = OpenShared(source.path, OpenIntent::kRead, in); error != dos_error::kNone)
    return error;
  struct stat in_stat, out_stat;
  int error = dos_error::kNone;
  if (fstat(in, &in_stat) != 0 || fstat(out_fd, &out_stat) != 0) {
    error = DosErrorFromErrno(errno);
  } else if (!S_ISREG(in_stat.st_mode) ||
             (in_stat.st_dev == out_stat.st_dev && in_stat.st_ino == out_stat.st_ino)) {
    error = dos_error::kAccessDenied;  // a device never ends; a file is not copied onto itself
  } else {
    error = CopyPieces(in, out_fd, cancelled);
  }
  if (error == dos_error::kNone) {
    // Best effort, as COPY keeps the stamp: the bytes matter more.
    const struct timespec times[2] = {in_stat.st_atim, in_stat.st_mtim};
    futimens(out_fd, times);
  }
  close(in);
  return error;
}

}  // namespace tarno
