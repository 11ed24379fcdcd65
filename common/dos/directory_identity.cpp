// SPDX-License-Identifier: MIT
#include "common/dos/directory_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/dos/dos_path.h"
#include "common/system/dos_error.h"

namespace tarno {

int GetDirectoryIdentity(std::string_view dos_path, DirectoryIdentity& identity) {
  const HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone)
    return host.error == dos_error::kFileNotFound ? dos_error::kPathNotFound : host.error;
  struct stat st;
  if (stat(host.path.c_str(), &st) != 0) {
    const int number = DosErrorFromErrno(errno);
    return number == dos_error::kFileNotFound ? dos_error::kPathNotFound : number;
  }
  if (!S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return dos_error::kNone;
}

}  // namespace tarno
