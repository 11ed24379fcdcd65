// SPDX-License-Identifier: MIT
#pragma once
// DOS and run-time error numbers, as both programs test and report them.

namespace tarno::dos_error {

constexpr int kNone = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidData = 13;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kFileExists = 80;
constexpr int kDiskRead = 100;
constexpr int kDiskWrite = 101;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
constexpr int kDriveNotReady = 152;
constexpr int kArithmeticOverflow = 215;

// A short description of the number, for the run-time error report ("disk write error").
const char* Describe(int number);

}  // namespace tarno::dos_error

namespace tarno {

// The DOS error number of a host errno value, as the platform layer reports
// failures; `writing` picks 101 rather than 100 for I/O errors. "No such file" is 2:
// callers that know the directory is missing give 3.
int DosErrorFromErrno(int host_errno, bool writing = false);

}  // namespace tarno
