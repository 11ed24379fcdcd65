// SPDX-License-Identifier: MIT
#pragma once
// The cleaning every line of a file listing gets before it is read: the listing
// converter's source lines and the lines of a description carried inside an archive
// (FILE_ID.DIZ) alike, so both come out of the same rules.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarno {

// Drops every character below 32 or above 126 and every "|", then merges runs of
// spaces into one and drops a space at the end.
std::string CleanListingLine(std::string_view line);
// The same into a buffer the caller keeps (no allocation once it has grown).
void CleanListingLine(std::string_view line, std::string& out);

// The longest line a DOS text file gives.
constexpr std::size_t kLongestListingLine = 255;
// Storage for one cleaned line, kept by the caller from line to line.
struct CleanedLine {
  char text[kLongestListingLine];
};
// The same cleaning into `buffer`, of the first 255 characters of the line (all that a
// DOS text line holds); the result views the buffer until its next use.
std::string_view CleanListingLine(std::string_view line, CleanedLine& buffer);

}  // namespace tarno
