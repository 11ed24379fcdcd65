// SPDX-License-Identifier: MIT
#include "converter/listing_layout.h"

#include <string>

#include "converter/master_index.h"
#include "converter/source_line.h"

namespace tarno {

std::string_view LayoutName(ListingLayout layout) {
  switch (layout) {
    case ListingLayout::kFilesBbs: return "FILES.BBS";
    case ListingLayout::kPlain: return "name-size-date";
    case ListingLayout::kMasterIndex: return "master index";
  }
  return {};
}

void LayoutTally::Note(std::string_view raw) {
  if (SectionPathOf(raw)) {
    // The text since the last entry was the section's heading, not a name.
    bare -= bareSinceEntry_;
    other -= otherSinceEntry_;
    bareSinceEntry_ = otherSinceEntry_ = 0;
    inSection_ = true;
    return;
  }
  CleanSourceLine(raw, cleaned_);
  const std::string& cleaned = cleaned_;
  if (cleaned.empty() || cleaned.front() == ' ' || IsRuleLine(cleaned) ||
      IsColumnHeadingLine(cleaned))
    return;
  // A directory index names its subdirectories too: the layout is that of its files.
  if (IsSubdirectoryLine(cleaned)) {
    ++subdirectories;
    return;
  }
  if (HasSizeAndDate(cleaned)) {
    ++sized;
    if (inSection_) ++sizedInSection;
    bareSinceEntry_ = otherSinceEntry_ = 0;
  } else if (cleaned.find(' ') == std::string::npos) {
    ++bare;
    ++bareSinceEntry_;
  } else {
    ++other;
    ++otherSinceEntry_;
  }
}

ListingLayout LayoutTally::Decide() const {
  const std::uint64_t lines = sized + bare + other;
  // A name alone is an entry only in the FILES.BBS layout: more than a few of them
  // and the listing is read that way, so that no file is lost.
  const bool plain = sized * 2 > lines && bare * 10 <= sized;
  if (!plain) return ListingLayout::kFilesBbs;
  return sizedInSection > 0 ? ListingLayout::kMasterIndex : ListingLayout::kPlain;
}

}  // namespace tarno
