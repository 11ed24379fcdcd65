// SPDX-License-Identifier: MIT
#pragma once
// The cleaning every line of a file listing gets before it is read: the listing
// converter's source lines and the lines of a description carried inside an archive
// (FILE_ID.DIZ) alike, so both come out of the same rules.

#include <string>
#include <string_view>

namespace tarno {

// Drops every character below 32 or above 126 and every "|", then merges runs of
// spaces into one and drops a space at the end.
std::string CleanListingLine(std::string_view line);
// The same into a buffer the caller keeps (no allocation once it has grown).
void CleanListingLine(std::string_view line, std::string& out);

}  // namespace tarno
