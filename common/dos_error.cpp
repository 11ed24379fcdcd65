/*
 * Maps a DOS error number to a short phrase that leaves out the number and the file name.
 */
#include "common/dos_error.h"

namespace tarno::dos_error {

// Gives string literals, so the result is never null and must not be freed.
const char* Describe(int number) {
  switch (number) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "file access denied";
    case kInvalidHandle: return "invalid file handle";
    case kNotSameDevice: return "not same device";
    case kDiskRead: return "disk read error";
    case kDiskWrite: return "disk write error";
    case kNoMoreFiles: return "no more files";
    case kFileNotOpen: return "file not open";
    case kNotOpenForInput: return "file not open for input";
    case kNotOpenForOutput: return "file not open for output";
    case kDriveNotReady: return "drive not ready";
    // Any other number still gives usable text.
    default: return "I/O error";
  }
}

}  // namespace tarno::dos_error
