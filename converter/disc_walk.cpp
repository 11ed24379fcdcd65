// SPDX-License-Identifier: MIT
#include "converter/disc_walk.h"

#include <algorithm>
#include <set>

#include "common/dos/directory_identity.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "common/text/code_page_437.h"
#include "converter/fatal_io_error.h"
#include "converter/file_report.h"
#include "converter/interactive_run.h"
#include "converter/screen_layer.h"
#include "converter/spinner.h"

namespace tarno {
namespace {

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
    if (search.FindFirst(directory + "*.*", dos_attribute::kDirectory) == dos_error::kNone) {
      do {
        const DirectoryEntry& entry = search.Current();
        const bool is_directory = (entry.attributes & dos_attribute::kDirectory) != 0;
        if (!is_directory && !IsListingFileName(entry.name)) continue;
        const std::string name = UpperCased(entry.name);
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
  std::set<DirectoryIdentity> visited_;
};

// The first name of a path below the root ("" at the root).
std::string_view TopLevel(std::string_view below) { return below.substr(0, below.find('\\')); }

bool Exists(const char* name) {
  std::uint8_t attributes = 0;
  return GetFileAttributes(name, attributes) == dos_error::kNone;
}

}  // namespace

bool IsListingFileName(std::string_view name) {
  const std::string upper = UpperCased(name);
  return std::find(std::begin(kListingNames), std::end(kListingNames), upper) !=
         std::end(kListingNames);
}

int WalkDiscTree(std::string_view root, DiscWalkResult& result,
                 const std::function<void()>& on_directory) {
  DirectoryIdentity identity;
  if (const int error = GetDirectoryIdentity(root, identity); error != dos_error::kNone)
    return error;
  TreeWalk(result, on_directory).Directory(std::string(root), "");
  return dos_error::kNone;
}

std::vector<std::string> BatchConfigurationLines(const DiscWalkResult& result) {
  std::vector<std::string> lines = {"MASK DIR?.LST", "DIRS 1", "SKIP 0", "END"};
  std::string_view top;
  bool first = true;
  for (const FoundListing& found : result.listings) {
    const std::string_view this_top = TopLevel(found.below);
    if (!this_top.empty() && (first || this_top != top))
      lines.push_back("> " + std::string(this_top));
    top = this_top;
    first = false;
    lines.push_back(ListingLine(found));
  }
  return lines;
}

void WalkDisc(Converter& converter) {
  ConverterState& state = converter.state;
  Console& console = converter.console;
  state.quitRequested = true;
  PromptListingName(converter, "CD-ROM Files Path?  ");
  state.cdRomPath = CdRomPathFromEntry(state.inputLine.View());
  HideCursor(console);
  WriteLabelAndField(console, kPathRow, "CD-ROM Files Path   ", kNameFieldWidth);
  ShowInField(converter, kFieldColumn, kPathRow, kNameFieldWidth, state.cdRomPath.View());

  DiscWalkResult result;
  // The spinner turns once a directory, so a long walk shows that it goes on.
  const int walked =
      WalkDiscTree(state.cdRomPath.View(), result, [&converter] { StepSpinner(converter); });
  // Standard error names the path, and the variable an unmapped drive needs, as a
  // batch run's halt does.
  if (walked != dos_error::kNone)
    NoteError(state, FileFailureLine("cannot walk", state.cdRomPath.View(), walked));
  CheckOpen(converter, walked);

  std::string report = std::to_string(result.directories) + " directories walked, " +
                       std::to_string(result.listings.size()) + " listings found";
  if (result.passedOver > 0)
    report += ", " + std::to_string(result.passedOver) +
              " names passed over (blanks or quotes in them, or too long for a line)";
  ClearPromptRow(console);
  if (result.listings.empty()) {
    console.WriteLine("TARNODIR Done: no listings found ....");
    EmitReportLine(state.reports,
                   std::string(state.cdRomPath.View()) + ": " + report + ", nothing written");
    return;
  }

  // An existing configuration is never replaced; the new one stands beside it.
  const char* name =
      Exists(kBatchConfigurationName) ? kNewBatchConfigurationName : kBatchConfigurationName;
  if (Exists(name)) {
    const std::string both =
        std::string(kBatchConfigurationName) + " and " + kNewBatchConfigurationName + " both exist";
    console.WriteLine(both + ": nothing written");
    throw ProgramHalt{dos_error::kAccessDenied, both + "; neither was replaced"};
  }
  state.outputListingName = name;
  CheckOpen(converter, state.outputListing.Create(name));
  for (const std::string& line : BatchConfigurationLines(result))
    state.outputListing.WriteLine(line);
  CloseWrittenFile(state.outputListing);
  console.WriteLine("TARNODIR Done ....");
  EmitReportLine(state.reports, std::string(name) + ": " + report);
}

}  // namespace tarno
