// SPDX-License-Identifier: MIT
#pragma once
// The one listing used for a directory that several listings cover (a master index at
// the root, the directory's own FILES.BBS and index beside it): the one that names the
// most of the directory's files, then the one with more descriptions, then the
// directory's own listing, then the first found.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarno {

// What one listing (or one section of a master index) names of one directory.
struct ListingCover {
  std::uint64_t names = 0;         // distinct names that are files of the directory
  std::uint64_t descriptions = 0;  // of those, the ones that a line describes
  bool own = false;                // the listing lies in the directory itself
};

// The names one listing gives for one directory, each once, with whether a line of
// the listing describes it.
class CoverTally {
 public:
  void Note(std::string_view name, bool described);
  // Counted against the directory's files; `is_file` answers for an upper-cased name.
  ListingCover Count(const std::function<bool(std::string_view)>& is_file, bool own) const;
  std::size_t Size() const { return names_.size(); }

 private:
  std::unordered_map<std::string, bool> names_;  // upper-cased name: described
};

// The cover to use, by the order above; nothing when none names a file of the
// directory (there is nothing to list).
std::optional<std::size_t> ChooseListing(std::span<const ListingCover> covers);
// Why `passed_over` is not used beside `used`, for the comment line that names it.
std::string CoverReason(const ListingCover& passed_over, const ListingCover& used);

}  // namespace tarno
