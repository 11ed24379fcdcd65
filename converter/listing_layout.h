// SPDX-License-Identifier: MIT
#pragma once
// Which layout a CD-ROM listing is in, decided from its own lines: the FILES.BBS
// layout (a name, then its description; names alone too), the plain layout of name,
// size, date and description, or a master index (the plain layout in sections that
// start at "path:" lines, one for each directory of the disc).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

enum class ListingLayout { kFilesBbs, kPlain, kMasterIndex };

// The layout's name as the reports write it.
std::string_view LayoutName(ListingLayout layout);

// Counts the kinds of lines that start in column 1; headings, rules, the column
// heading and indented lines do not count.
class LayoutTally {
 public:
  // The next raw line of the listing, as read (before cleaning).
  void Note(std::string_view raw);
  // Most lines carry a size and a date after the name, and hardly any name stands
  // alone: the plain layout, a master index when such lines follow a "path:" line.
  // Everything else, a listing without entries too, is in the FILES.BBS layout, which
  // takes every name whatever follows it.
  ListingLayout Decide() const;

  std::uint64_t sized = 0;           // name, size and date
  std::uint64_t sizedInSection = 0;  // of those, the ones after a "path:" line
  std::uint64_t bare = 0;            // a name alone
  std::uint64_t other = 0;           // a name and text
  std::uint64_t subdirectories = 0;  // "<DIR>" lines, which count as none of these
  // Text right above a "path:" line is the section's heading and counts as neither.

 private:
  bool inSection_ = false;
  std::uint64_t bareSinceEntry_ = 0;   // text lines since the last entry: a heading when
  std::uint64_t otherSinceEntry_ = 0;  // a "path:" line comes next
  std::string cleaned_;                // the line in hand, kept for its storage
};

}  // namespace tarno
