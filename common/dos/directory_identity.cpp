// SPDX-License-Identifier: MIT
#include "common/dos/directory_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/drive_back_end.h"
#include "common/system/dos_error.h"

namespace tarno {

// Identifies a directory by device and inode when its back-end can give a host path, and otherwise
// by its path on that drive. The identity is cleared first and filled only on success, so the
// fields not used stay at their defaults and comparisons hold.
int GetDirectoryIdentity(std::string_view dos_path, DirectoryIdentity& identity) {
  identity = {};
  const DrivePath drive = ResolveOnDrive(dos_path, PathUse::kExisting);
  // kNone gets in here only when there is no back-end; it must become an error, or the caller
  // would take the cleared identity for a real one.
  if (drive.error != dos_error::kNone || !drive.backEnd)
    return drive.error == dos_error::kFileNotFound || drive.error == dos_error::kNone
               ? dos_error::kPathNotFound
               : drive.error;
  std::string host;
  if (drive.backEnd->HostFile(drive.path, host) != dos_error::kNone) {
    if (!drive.backEnd->IsDirectory(drive.path)) return dos_error::kPathNotFound;
    identity.path = drive.path;
    return dos_error::kNone;
  }
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    const int number = DosErrorFromErrno(errno);
    return number == dos_error::kFileNotFound ? dos_error::kPathNotFound : number;
  }
  if (!S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return dos_error::kNone;
}

}  // namespace tarno
