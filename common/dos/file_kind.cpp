#include "common/dos/file_kind.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/dos/dos_path.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

bool StatOf(std::string_view dos_path, struct stat& st, int& error) {
  error = dos_error::kNone;
  if (dos_path.find('\0') != std::string_view::npos) {
    error = dos_error::kPathNotFound;
    return false;
  }
  const HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) {
    error = host.error;
    return false;
  }
  if (stat(host.path.c_str(), &st) != 0) {
    error = DosErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace

FileKind FileKindOf(std::string_view dos_path, int& error) {
  struct stat st;
  if (!StatOf(dos_path, st, error)) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kOrdinary;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

const char* DescribeFileKind(std::string_view dos_path) {
  struct stat st;
  int error = 0;
  if (!StatOf(dos_path, st, error)) return "missing";
  if (S_ISREG(st.st_mode)) return "an ordinary file";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

}  // namespace tarno
