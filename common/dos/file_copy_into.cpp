// SPDX-License-Identifier: MIT
#include "common/dos/file_copy_into.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "common/dos/dos_drives.h"
#include "common/dos/drive_reach.h"
#include "common/system/dos_error.h"

namespace tarno {

int CopyFileInto(std::string_view dos_source, int out_fd, const CopyCancel& cancelled,
                 bool within_drive) {
  const char letter = DriveLetterOf(dos_source);
  if (within_drive && letter == 0) return dos_error::kAccessDenied;
  const DrivePath source = ResolveOnDrive(dos_source, PathUse::kExisting);  // a NUL gives 3
  if (source.error != dos_error::kNone) return source.error;
  std::unique_ptr<FileReader> in;
  if (const int error = source.backEnd->OpenRead(source.path, in); error != dos_error::kNone)
    return error;
  // Checked on the file as opened: a link swapped in after any earlier look counts too.
  if (within_drive && in->HostDescriptor() >= 0 &&
      (!DescriptorWithinDrive(letter, in->HostDescriptor()) ||
       MayBeLinkedByAnother(letter, in->HostDescriptor())))
    return dos_error::kAccessDenied;
  EntryInfo info;
  if (const int error = in->Info(info); error != dos_error::kNone) return error;
  struct stat out_stat;
  if (fstat(out_fd, &out_stat) != 0) return DosErrorFromErrno(errno);
  // A device never ends; a file is not copied onto itself.
  if (!info.regular || in->IsHostFile(out_stat.st_dev, out_stat.st_ino))
    return dos_error::kAccessDenied;
  const int error = in->CopyTo(out_fd, cancelled);
  if (error == dos_error::kNone) {
    // Best effort, as COPY keeps the stamp: the bytes matter more.
    const struct timespec times[2] = {info.lastAccess, info.lastWrite};
    futimens(out_fd, times);
  }
  return error;
}

}  // namespace tarno
