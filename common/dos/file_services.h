// SPDX-License-Identifier: MIT
#pragma once
// DOS file services other than text files: delete, rename that never replaces,
// attributes, packed time stamps, and a plain byte copy. Every result is a DOS
// error number (0 for success).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

int DeleteFile(std::string_view dos_path);
// Fails with 5 when new_path exists and with 2 when old_path does not; never replaces.
int RenameFile(std::string_view old_path, std::string_view new_path);
// DOS attribute bits (dos_attributes.h) of a file or directory.
int GetFileAttributes(std::string_view dos_path, std::uint8_t& attributes);
// The file's packed last-write time stamp (date in the high word, time in the low word).
int GetFileTime(std::string_view dos_path, std::uint32_t& dos_time);
int GetFileSize(std::string_view dos_path, std::uint64_t& size);

// Copies one file byte for byte (destination may name a directory) and keeps its
// last-write time. Fast: copy_file_range, falling back to read/write.
int CopyFile(std::string_view dos_source, std::string_view dos_destination);

}  // namespace tarno
