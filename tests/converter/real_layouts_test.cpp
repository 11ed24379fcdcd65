// SPDX-License-Identifier: MIT
// The layout of each real listing of the shared data, decided from its lines as DOS
// reads them (up to a Ctrl-Z).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converter/listing_layout.h"
#include "support/cpm_disc.h"
#include "support/listing_pass.h"

namespace tarno {
namespace {

TEST(RealListingLayouts, EachDecidedAsItsDiscHasIt) {
  if (!std::filesystem::is_directory(test::kSharedListings))
    GTEST_SKIP() << "needs the shared listings in " << test::kSharedListings;
  const struct {
    const char* file;
    ListingLayout layout;
  } cases[] = {
      {"wc-cpm-1994_00-INDEX.TXT", ListingLayout::kMasterIndex},
      {"wc-cpm-1994_jsage-znode3-uploads_FILES.PCB", ListingLayout::kPlain},
      {"wc-cpm-1994_jsage-znode3-uploads_FILES.BBS", ListingLayout::kFilesBbs},
      // Sizes and dates inside the descriptions, and 114 names alone.
      {"wc-cpm-1994_enterprs-c64-gfx_FILES.BBS", ListingLayout::kFilesBbs},
      {"computer-country-bbs-1993_COPMCTRY.LST", ListingLayout::kPlain},
      {"beehive-bbs-1994_master-list.TXT", ListingLayout::kPlain},
      {"bfds-fidonet-archive-2026_FILES.BBS", ListingLayout::kFilesBbs},
      {"superhackerdocs-ru_FILES.BBS", ListingLayout::kFilesBbs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::kSharedListings + "/" + c.file;
    if (!std::filesystem::exists(path)) continue;
    LayoutTally tally;
    for (const std::string& line : test::DosLines(path)) tally.Note(line);
    EXPECT_EQ(tally.Decide(), c.layout)
        << tally.sized << " sized, " << tally.bare << " alone, " << tally.other << " other";
  }
}

}  // namespace
}  // namespace tarno
