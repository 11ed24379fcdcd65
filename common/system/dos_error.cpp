// SPDX-License-Identifier: MIT
#include "common/system/dos_error.h"

#include <cerrno>

namespace tarno::dos_error {

// Two stateless switches: one turns a DOS error number into fixed text, the other folds a host
// errno into such a number, so a failed system call can go through both. The texts are string
// literals, valid for the whole run and not to be freed. Both have a default, so an unlisted value
// still gets an answer.
const char* Describe(int number) {
  switch (number) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "file access denied";
    case kInvalidHandle: return "invalid file handle";
    case kInsufficientMemory: return "insufficient memory";
    case kInvalidData: return "invalid data";
    case kNotSameDevice: return "not same device";
    case kDiskRead: return "disk read error";
    case kDiskWrite: return "disk write error";
    case kNoMoreFiles: return "no more files";
    case kFileExists: return "file exists";
    case kFileNotOpen: return "file not open";
    case kNotOpenForInput: return "file not open for input";
    case kNotOpenForOutput: return "file not open for output";
    case kDriveNotReady: return "drive not ready";
    case kArithmeticOverflow: return "arithmetic overflow";
    // Also reached by 0 (kNone), which has no text of its own.
    default: return "I/O error";
  }
}

}  // namespace tarno::dos_error

namespace tarno {

int DosErrorFromErrno(int host_errno, bool writing) {
  using namespace dos_error;  // the table reads best with the bare names
  switch (host_errno) {
    case 0: return kNone;
    case ENOENT: return kFileNotFound;  // callers that know the directory is missing give 3
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // On Linux EWOULDBLOCK has the same value, so a separate case for it would not compile.
    case EAGAIN:
    case ETXTBSY:
    // Gives 5, not 80 (kFileExists).
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case EXDEV: return kNotSameDevice;
    // These three give 101 even when `writing` is false.
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWrite;
    case ENOMEDIUM:
    case ENODEV:
    case ENXIO: return kDriveNotReady;
    // EIO, for example, gives 101 with `writing` set and 100 without.
    default: return writing ? kDiskWrite : kDiskRead;
  }
}

}  // namespace tarno
