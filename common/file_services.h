#pragma once
// DOS file services other than text files: delete, rename that never replaces,
// attributes, packed time stamps, and a plain byte copy. Every result is a DOS
// error number (0 for success).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tarno {

int DeleteFile(std::string_view dos_path);
// Fails with 5 when new_path exists and with 2 when old_path does not; never replaces.
int RenameFile(std::string_view old_path, std::string_view new_path);
// DOS attribute bits (dos_attribute in dos_directory.h) of a file or directory.
int GetFileAttributes(std::string_view dos_path, std::uint8_t& attributes);
// The file's packed last-write time stamp (date in the high word, time in the low word).
int GetFileTime(std::string_view dos_path, std::uint32_t& dos_time);
int GetFileSize(std::string_view dos_path, std::uint64_t& size);

// Packs a host time (local time) as DOS does: years before 1980 give 1980-01-01
// 00:00:00, years after 2107 give 2107-12-31 23:59:58.
std::uint32_t PackDosTime(std::time_t host_time);
struct DosDateTime {
  int year, month, day, hour, minute, second;
};
DosDateTime UnpackDosTime(std::uint32_t dos_time);

// The DOS error number of a host errno value (the table of the platform layer);
// `writing` picks 101 rather than 100 for I/O errors.
int DosErrorFromErrno(int host_errno, bool writing = false);

// Copies one file byte for byte (destination may name a directory) and keeps its
// last-write time. Fast: copy_file_range, falling back to read/write.
int CopyFile(std::string_view dos_source, std::string_view dos_destination);

}  // namespace tarno
