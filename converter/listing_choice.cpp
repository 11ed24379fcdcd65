// SPDX-License-Identifier: MIT
#include "converter/listing_choice.h"

#include <tuple>

#include "common/text/code_page_437.h"
#include "converter/report_wrap.h"

namespace tarno {
namespace {

// The order of preference, larger first.
auto Rank(const ListingCover& cover) {
  // Tuples compare from the left, so 10 names without descriptions beat 9 names all described; own
  // counts only when both numbers tie.
  return std::make_tuple(cover.names, cover.descriptions, cover.own);
}

}  // namespace

void CoverTally::Note(std::string_view name, bool described) {
  // A new name starts as not described, and once described it stays so: "readme.txt" without text
  // and "README.TXT" with text make one described name.
  bool& known = names_[UpperCased(name)];
  known = known || described;
}

ListingCover CoverTally::Count(const std::function<bool(std::string_view)>& is_file,
                               bool own) const {
  ListingCover cover;
  cover.own = own;
  for (const auto& [name, described] : names_) {
    // A described name that is no file counts for nothing, so descriptions never exceeds names.
    if (!is_file(name)) continue;
    ++cover.names;
    if (described) ++cover.descriptions;
  }
  return cover;
}

std::optional<std::size_t> ChooseListing(std::span<const ListingCover> covers) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < covers.size(); ++i) {
    // Skipped before ranking, so even the directory's own listing cannot win with no names.
    if (covers[i].names == 0) continue;
    // Only a better rank displaces the one in hand: of equals, the first stays.
    if (!chosen || Rank(covers[i]) > Rank(covers[*chosen])) chosen = i;
  }
  return chosen;
}

std::string CoverReason(const ListingCover& passed_over, const ListingCover& used) {
  // The tests follow the order of Rank and stop at the first difference, so a change there needs
  // one here. The wording assumes that `used` ranks at least as high.
  if (passed_over.names == 0) return "it names none of the directory's files";
  if (passed_over.names != used.names)
    return "it names " + Count(passed_over.names, "file", "files") + " of the directory, " +
           "the one used " + std::to_string(used.names);
  if (passed_over.descriptions != used.descriptions)
    return "it names as many files, " + std::to_string(passed_over.descriptions) +
           " of them described, the one used " + std::to_string(used.descriptions);
  if (passed_over.own != used.own)
    return "it names as many files with as many descriptions, and the one used is the "
           "directory's own";
  return "it names as many files with as many descriptions, and the one used was found first";
}

}  // namespace tarno
