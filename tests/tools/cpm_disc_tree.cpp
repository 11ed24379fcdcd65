// SPDX-License-Identifier: MIT
// Builds the model of the 1994 CP/M CD-ROM from the shared listings, for trying the
// converter on a whole disc by hand and for its benchmark figures:
//   cpm_disc_tree LISTINGS_DIRECTORY TREE_DIRECTORY
#include <cstdio>
#include <filesystem>

#include "support/cpm_disc.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cpm_disc_tree LISTINGS_DIRECTORY TREE_DIRECTORY\n");
    return 2;
  }
  std::filesystem::create_directories(argv[2]);
  tarno::test::CpmDisc disc;
  if (!tarno::test::BuildCpmDisc(argv[1], argv[2], disc)) {
    std::fprintf(stderr, "cpm_disc_tree: no master index in %s, or a file not made\n", argv[1]);
    return 1;
  }
  std::printf("%zu directories, %llu index entries\n", disc.directories.size(),
              static_cast<unsigned long long>(disc.indexEntries));
  return 0;
}
