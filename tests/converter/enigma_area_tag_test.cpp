// SPDX-License-Identifier: MIT
// The area tags ENiGMA's import-areas makes of titles: each expected tag is what
// lodash's snakeCase of sanitize-filename's result of the title read as UTF-8 gives
// under node.

#include "converter/enigma_area_tag.h"

#include <gtest/gtest.h>

#include <utility>

namespace tarno {
namespace {

TEST(EnigmaAreaTag, AsLodashSnakeCaseMakesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sage ZNODE-3 Uploads", "sage_znode_3_uploads"},
      {"CP/M utility files", "cpm_utility_files"},
      {"Simeon Cran's CP/M Emulator", "simeon_crans_cpm_emulator"},
      {"CPM22", "cpm_22"},
      {"BDS C Files D:\\CPM\\BDSC\\BDSC-2\\", "bds_c_files_dcpmbdscbdsc_2"},
      {"Tools: A|B", "tools_ab"},
      {"CON", ""},
      {"aux.txt", ""},
      {"Files.. ", "files"},
      {"2nd disc", "2nd_disc"},
      {"4TH Dimension", "4th_dimension"},
      {"11th hour", "11_th_hour"},
      {"3rdParty", "3rd_party"},
      {"1stx", "1_stx"},
      {"CPMUtils", "cpm_utils"},
      // Read as UTF-8: a code page 437 letter is a replacement character, part of a word.
      {"Caf\x82 Files", "caf\xEF\xBF\xBD_files"},
      {"ABC\x82"
       "def",
       "ab_c\xEF\xBF\xBD"
       "def"},
      {"\xC3\xA9t\xC3\xA9", "ete"},
      // "\xC4\xBF" (a box corner after a line) is an L with a dot, which loses it.
      {"\xC4\xBFist", "list"},
      {"D\xC5\x89x", "dnx"},  // its apostrophe goes after the accents
      {"\xCE\x91\xCE\x92 files", "\xCE\xB1\xCE\xB2_files"},
  };
  for (const auto& [title, tag] : cases) EXPECT_EQ(EnigmaAreaTag(title), tag) << title;
}

}  // namespace
}  // namespace tarno
