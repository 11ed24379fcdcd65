// SPDX-License-Identifier: MIT
#pragma once
// Host file names as the DOS programs see them: a UTF-8 name in its code page 437
// form (a character the code page lacks becomes "_", a name that is not UTF-8 is
// taken byte for byte), and the host spelling of a name a program creates (bytes
// above 127 as their UTF-8, so a later look-up finds the file again).

#include <string>
#include <string_view>

namespace tarno {

std::string HostNameToCp437(std::string_view host_name);
std::string Cp437ToHostName(std::string_view dos_name);

// The DOS error number of a failed host call on host_path: as DosErrorFromErrno,
// except that "no such file" is 3 when the file's directory is missing too.
int DosErrorAt(int host_errno, const std::string& host_path, bool writing = false);

// Joins a host directory ("" for the current one) and a name.
std::string JoinHostPath(const std::string& directory, std::string_view name);

}  // namespace tarno
