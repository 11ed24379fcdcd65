// SPDX-License-Identifier: MIT
#pragma once
// Host file names as the DOS programs see them: a UTF-8 name in its code page 437
// form (a character the code page lacks becomes "_", a name that is not UTF-8 is
// taken byte for byte), and the host spelling of a name a program creates (bytes
// above 127 as their UTF-8, so a later look-up finds the file again).

#include <string>
#include <string_view>
#include <vector>

namespace tarno {

std::string HostNameToCp437(std::string_view host_name);
std::string Cp437ToHostName(std::string_view dos_name);

// Finds the entry of host directory `directory` ("" for the current one) that the
// code page 437 name `name` denotes: an exact match first, else the first entry in
// byte order that equals it ignoring ASCII case. Gives 0 and the host name, 2 when
// the directory holds no such entry, 3 when the directory is missing or not one,
// 5 when it may not be searched, and the table's number for other failures (4 when
// no descriptor is left to read it).
int FindHostEntry(const std::string& directory, std::string_view name, std::string& host_name);
// Every entry of the directory that `name` denotes, best first: exact matches, then
// those equal ignoring ASCII case, each group in byte order. Results as FindHostEntry
// (2 when there is none); a program look-up on PATH takes the first executable one.
int MatchHostEntries(const std::string& directory, std::string_view name,
                     std::vector<std::string>& matches);

// The DOS error number of a failed host call on host_path: as DosErrorFromErrno,
// except that "no such file" is 3 when the file's directory is missing too.
int DosErrorAt(int host_errno, const std::string& host_path, bool writing = false);

// Joins a host directory ("" for the current one) and a name.
std::string JoinHostPath(const std::string& directory, std::string_view name);

}  // namespace tarno
