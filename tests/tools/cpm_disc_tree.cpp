// SPDX-License-Identifier: MIT
// Builds the model of the 1994 CP/M CD-ROM from the shared listings, for trying the
// converter on a whole disc by hand and for its benchmark figures:
//   cpm_disc_tree LISTINGS_DIRECTORY TREE_DIRECTORY
// or the whole disc of the shared data's disc model (its file list and every listing):
//   cpm_disc_tree --whole WC_CPM_DISC_DIRECTORY TREE_DIRECTORY
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/cpm_disc.h"

int main(int argc, char** argv) {
  const bool whole = argc == 4 && std::strcmp(argv[1], "--whole") == 0;
  if (argc != 3 && !whole) {
    std::fprintf(stderr,
                 "usage: cpm_disc_tree LISTINGS_DIRECTORY TREE_DIRECTORY\n"
                 "       cpm_disc_tree --whole WC_CPM_DISC_DIRECTORY TREE_DIRECTORY\n");
    return 2;
  }
  const char* from = argv[whole ? 2 : 1];
  const char* tree = argv[whole ? 3 : 2];
  std::filesystem::create_directories(tree);
  tarno::test::CpmDisc disc;
  const bool built = whole ? tarno::test::BuildWholeCpmDisc(from, tree, disc)
                           : tarno::test::BuildCpmDisc(from, tree, disc);
  if (!built) {
    std::fprintf(stderr, "cpm_disc_tree: no master index in %s, or a file not made\n", from);
    return 1;
  }
  std::size_t files = 0;
  for (const auto& [below, directory] : disc.directories) files += directory.files.size();
  std::printf("%zu directories, %zu files, %llu index entries\n", disc.directories.size(), files,
              static_cast<unsigned long long>(disc.indexEntries));
  return 0;
}
