// SPDX-License-Identifier: MIT
#include "converter/disc_walk.h"

#include <algorithm>
#include <set>

#include "common/dos/directory_identity.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "converter/file_report.h"

namespace tarno {
namespace {

// Walks a disc depth first from a root directory and records the listing files found on the way.
// WalkDiscTree checks the root, then one TreeWalk recurses and adds to the caller's DiscWalkResult
// as it goes. Each directory is read in full and its names sorted before listings are recorded and
// subdirectories entered, so the result does not hang on the order of the disc. A listing or
// subdirectory that cannot stand in a configuration line is counted in passedOver and skipped.
constexpr std::string_view kListingNames[] = {"FILES.BBS", "FILES.PCB", "00-INDEX.TXT",
                                              "00_INDEX.TXT", "INDEX.TXT"};
// A configuration line is read as at most this many characters.
constexpr std::size_t kLongestLine = 255;

// A configuration line splits at blanks and at the double quote, and is cut at 255
// characters: names holding either, or too long for a line, cannot be written.
bool Writable(std::string_view name) {
  return !name.empty() && name.find_first_of(" \"") == std::string_view::npos;
}

std::string ListingLine(const FoundListing& found) {
  std::string line = found.listing + " " + found.directory;
  if (!found.below.empty()) line += " \"" + found.below + "\"";
  return line;
}

class TreeWalk {
 public:
  TreeWalk(DiscWalkResult& result, const std::function<void()>& on_directory)
      : result_(result), onDirectory_(on_directory) {}

  void Directory(const std::string& directory, const std::string& below) {
    DirectoryIdentity identity;
    if (GetDirectoryIdentity(directory, identity) != dos_error::kNone) return;
    if (!visited_.insert(identity).second) return;  // met again through a link
    ++result_.directories;
    if (onDirectory_) onDirectory_();

    DirectorySearch search;
    std::vector<std::string> subdirectories;
    std::vector<std::string> listings;
    const int searched = search.FindFirst(directory + "*.*", dos_attribute::kDirectory);
    if (DirectoryUnreadable(searched)) result_.unreadable.push_back({directory, searched});
    if (searched == dos_error::kNone) {
      do {
        const DirectoryEntry& entry = search.Current();
        const bool is_directory = (entry.attributes & dos_attribute::kDirectory) != 0;
        if (!is_directory && !IsListingFileName(entry.name)) continue;
        const std::string name = UpperCased(entry.name);
        // A control character would end or split the configuration's line (CR, LF,
        // Ctrl-Z) or steer the terminal that shows it: such a name is named, shown with
        // "?", and passed over.
        if (HoldsControlCharacter(name) || name.find('\t') != std::string::npos) {
          result_.controlNames.push_back(WithoutControlCharacters(directory + name));
          continue;
        }
        if (!Writable(name)) {
          ++result_.passedOver;
          continue;
        }
        (is_directory ? subdirectories : listings).push_back(name);
      } while (search.FindNext() == dos_error::kNone);
    }
    std::sort(listings.begin(), listings.end());
    std::sort(subdirectories.begin(), subdirectories.end());

    for (const std::string& name : listings) {
      FoundListing found{directory + name, directory, below};
      if (ListingLine(found).size() > kLongestLine) {
        ++result_.passedOver;
        continue;
      }
      result_.listings.push_back(std::move(found));
    }
    for (const std::string& name : subdirectories) {
      // A deeper path could not stand in a configuration line; this also bounds the walk.
      if (directory.size() + name.size() + 1 > kLongestLine) {
        ++result_.passedOver;
        continue;
      }
      std::string next_directory = directory;
      next_directory.append(name).push_back('\\');
      std::string next_below = below;
      if (!next_below.empty()) next_below.push_back('\\');
      next_below.append(name);
      Directory(next_directory, next_below);
    }
  }

 private:
  DiscWalkResult& result_;
  const std::function<void()>& onDirectory_;
  // Keyed by identity and not by path, since a link gives the same directory a second path.
  std::set<DirectoryIdentity> visited_;
};

}  // namespace

bool IsListingFileName(std::string_view name) {
  const std::string upper = UpperCased(name);
  return std::find(std::begin(kListingNames), std::end(kListingNames), upper) !=
         std::end(kListingNames);
}

// The root is identified here first because Directory returns silently on failure, and the caller
// needs the error number.
int WalkDiscTree(std::string_view root, DiscWalkResult& result,
                 const std::function<void()>& on_directory) {
  DirectoryIdentity identity;
  if (const int error = GetDirectoryIdentity(root, identity); error != dos_error::kNone)
    return error;
  TreeWalk(result, on_directory).Directory(std::string(root), "");
  return dos_error::kNone;
}

}  // namespace tarno
