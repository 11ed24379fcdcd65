// SPDX-License-Identifier: MIT
#include "converter/disc_configuration.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "common/dos/directory_identity.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_directory.h"
#include "common/dos/dos_drives.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "converter/area_prompts.h"
#include "converter/fatal_io_error.h"
#include "converter/file_report.h"
#include "converter/interactive_run.h"
#include "converter/listing_choice.h"
#include "converter/listing_header.h"
#include "converter/listing_layout.h"
#include "converter/master_index.h"
#include "converter/report_wrap.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"
#include "converter/spinner.h"

namespace tarno {
namespace {

// A configuration line is read as at most this many characters.
constexpr std::size_t kLongestLine = 255;
// A listing's banner heading stands within its first lines.
constexpr std::uint64_t kBannerLines = 15;

// One directory that a listing covers: the whole of a FILES.BBS or a plain listing,
// or one section of a master index.
struct Cover {
  std::string path;  // the section's "path:" text; empty for the listing's own area
  // The path holds a control character: the section makes no area (the batch passes it
  // over), and a comment line names it.
  bool controlPath = false;
  std::string heading;    // the section's heading
  std::string directory;  // DOS, upper-cased, ending with "\"
  CoverTally names;
  ListingCover counts;
};

struct PlannedListing {
  const FoundListing* found = nullptr;
  ListingLayout layout = ListingLayout::kFilesBbs;
  int error = dos_error::kNone;  // the open failed
  std::string base;              // the CD-ROM path of its line
  std::string own;               // its own directory, as the lines spell it
  // A FILES.BBS or a plain listing: one, of its own directory. A master index: the
  // entries before its first "path:" line (when there are any), then its sections.
  std::vector<Cover> covers;
  // The text lines before its first entry, within its first lines: the banner, one of
  // which may name the directory.
  struct BannerLine {
    std::string text;
    std::string pathBelow;  // the last component of a "path:" line right below it
  };
  std::vector<BannerLine> banner;
  bool used = false;
};

// Who makes the area of a directory in the batch run: a listing and one of its covers.
struct Maker {
  std::size_t listing;
  std::size_t cover;
};

std::string WithoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"') out.push_back(c);
  return std::string(TrimBlanks(out));
}

bool IsDirectory(std::string_view dos_path) {
  DirectoryIdentity identity;
  return GetDirectoryIdentity(dos_path, identity) == dos_error::kNone;
}

// The ordinary files of each directory asked about, read once.
class DirectoryFiles {
 public:
  bool Holds(const std::string& directory, std::string_view name) {
    auto known = snapshots_.find(directory);
    if (known == snapshots_.end()) {
      auto snapshot = std::make_unique<DirectorySnapshot>();
      snapshot->Read(directory, dos_attribute::kArchive);  // a missing one holds nothing
      known = snapshots_.emplace(directory, std::move(snapshot)).first;
    }
    return known->second->Find(name) != nullptr;
  }

 private:
  std::map<std::string, std::unique_ptr<DirectorySnapshot>> snapshots_;
};

// The names of a listing, read as the batch run will read it, line by line: each
// cleaned line that starts in column 1 is a name in the FILES.BBS layout; the index
// reading takes the lines of name, size and date, in sections at the "path:" lines.
class CoverReader {
 public:
  explicit CoverReader(PlannedListing& planned) : planned_(planned) {
    if (planned.layout == ListingLayout::kFilesBbs) planned.covers.emplace_back();
  }

  void Line(const std::string& line) {
    ++lines_;
    if (planned_.layout == ListingLayout::kFilesBbs) {
      CleanSourceLine(line, cleaned_);
      if (cleaned_.empty() || cleaned_.front() == ' ' || IsSubdirectoryLine(cleaned_)) {
        Banner(line);
        return;
      }
      entrySeen_ = true;
      const std::string_view after = CutEntryNameView(cleaned_, entry_);
      Note(!TrimBlanks(after).empty());
      return;
    }
    const IndexLine kind = reader_.Read(line);
    if (kind == IndexLine::kEntry) entrySeen_ = true;
    if (kind == IndexLine::kPassedOver) Banner(line);
    switch (kind) {
      case IndexLine::kSection:
        planned_.covers.emplace_back();
        planned_.covers.back().path = reader_.Path();
        planned_.covers.back().controlPath = HoldsControlCharacter(reader_.Path());
        planned_.covers.back().heading = WithoutQuotes(reader_.Heading());
        break;
      case IndexLine::kEntry: {
        // Entries before any section: the area of the line's own CD-ROM path.
        if (!reader_.InSection() && planned_.covers.empty()) planned_.covers.emplace_back();
        const std::string_view after = CutEntryNameView(reader_.Cleaned(), entry_);
        Note(!IndexEntryDescription(after).empty());
        break;
      }
      case IndexLine::kContinuation:
      case IndexLine::kSubdirectory:
      case IndexLine::kPassedOver: break;
    }
  }

 private:
  void Note(bool described) {
    CoverTally& names = planned_.covers.back().names;
    // Memory stays bounded on a listing of any size; past this many names the counts
    // that decide between listings are taken from the first ones.
    if (names.Size() < kMostNamesTracked) names.Note(entry_.rawName.View(), described);
  }

  // A text line of the banner: neither a rule nor a "path:" line (which tells what the
  // line above it names).
  void Banner(const std::string& line) {
    if (entrySeen_ || lines_ > kBannerLines) return;
    std::string text = WithoutQuotes(HeadingText(line));
    if (const std::optional<std::string_view> path = SectionPathOf(text)) {
      std::string_view below = TrimBlanks(*path, " \\/");
      below = below.substr(below.find_last_of("\\/") + 1);
      if (lastBanner_ + 1 == lines_ && !planned_.banner.empty())
        planned_.banner.back().pathBelow = below;
      return;
    }
    if (text.empty() || IsRuleLine(text)) return;
    planned_.banner.push_back({std::move(text), {}});
    lastBanner_ = lines_;
  }

  PlannedListing& planned_;
  IndexSectionReader reader_;
  ListingEntry entry_;
  std::string cleaned_;
  std::uint64_t lines_ = 0;
  std::uint64_t lastBanner_ = 0;  // the line of the last banner line kept
  bool entrySeen_ = false;
};

// Lines of a listing read between two steps of the progress callback.
constexpr std::uint64_t kLinesPerStep = 4096;

using Progress = std::function<void()>;

void Step(const Progress& progress) {
  if (progress) progress();
}

// The CD-ROM path of an index line: the sections name directories from the root of
// the disc, or, in a directory's own index, from that directory. Whichever names more
// directories that exist.
std::string IndexBase(const PlannedListing& planned, std::string_view root,
                      const Progress& progress) {
  const std::string& own = planned.found->directory;
  if (own == root) return own;
  std::size_t from_root = 0;
  std::size_t from_own = 0;
  for (const Cover& cover : planned.covers) {
    if (cover.path.empty()) continue;
    Step(progress);
    from_root += IsDirectory(SectionDirectory(root, cover.path)) ? 1 : 0;
    from_own += IsDirectory(SectionDirectory(own, cover.path)) ? 1 : 0;
  }
  return from_own > from_root ? own : std::string(root);
}

PlannedListing PlanListing(const FoundListing& found, std::string_view root,
                           const Progress& progress) {
  PlannedListing planned;
  planned.found = &found;
  TextFile file;
  planned.error = file.OpenRead(found.listing);
  if (planned.error != dos_error::kNone) return planned;
  // The listing as DOS reads it, up to a Ctrl-Z: once for its layout, once for its
  // names, never held whole.
  std::string line;
  LayoutTally tally;
  for (std::uint64_t read = 1; file.ReadLine(line); ++read) {
    tally.Note(line);
    if (read % kLinesPerStep == 0) Step(progress);
  }
  planned.layout = tally.Decide();
  if (const int error = file.Rewind(); error != dos_error::kNone) {
    planned.error = error;
    return planned;
  }
  CoverReader covers(planned);
  for (std::uint64_t read = 1; file.ReadLine(line); ++read) {
    covers.Line(line);
    if (read % kLinesPerStep == 0) Step(progress);
  }
  file.Close();
  planned.base = planned.layout == ListingLayout::kMasterIndex ? IndexBase(planned, root, progress)
                                                               : found.directory;
  for (Cover& cover : planned.covers)
    cover.directory =
        cover.path.empty() ? planned.base : SectionDirectory(planned.base, cover.path);
  return planned;
}

// True when a walk meets directory `a` before `b`: by their components, each in byte
// order, a directory before those below it.
bool WalkOrder(std::string_view a, std::string_view b) {
  for (;;) {
    const std::size_t a_end = std::min(a.find('\\'), a.size());
    const std::size_t b_end = std::min(b.find('\\'), b.size());
    const std::string_view a_part = a.substr(0, a_end);
    const std::string_view b_part = b.substr(0, b_end);
    if (a_part != b_part) return a_part < b_part;
    if (a_end == a.size() || b_end == b.size()) return a_end == a.size() && b_end != b.size();
    a.remove_prefix(a_end + 1);
    b.remove_prefix(b_end + 1);
  }
}

std::string CoverName(const PlannedListing& planned, const Cover& cover) {
  std::string name = planned.found->listing;
  if (!cover.path.empty()) name += " section " + WithoutQuotes(cover.path);
  return name;
}

class Planner {
 public:
  Planner(const DiscWalkResult& walk, std::string_view root) : walk_(walk), root_(root) {}

  DiscConfiguration Plan(const Progress& progress) {
    progress_ = progress;
    for (const FoundListing& found : walk_.listings) {
      Step(progress_);
      listings_.push_back(PlanListing(found, root_, progress_));
    }
    SpellDirectories();
    // In the order of a walk of the directories as spelled: on an image whose ISO 9660
    // names differ (Z_NEWS after Z3LIB, Z-NEWS before it), the areas come in the order
    // of the tree it was made from.
    std::stable_sort(
        listings_.begin(), listings_.end(),
        [](const PlannedListing& a, const PlannedListing& b) { return WalkOrder(a.own, b.own); });
    Count();
    Choose();
    Order();
    Simulate();
    Write();
    return std::move(result_);
  }

 private:
  void Count() {
    result_.directories = walk_.directories;
    result_.unreadableDirectories = walk_.unreadable.size();
    for (std::size_t i = 0; i < listings_.size(); ++i) {
      PlannedListing& planned = listings_[i];
      if (planned.error != dos_error::kNone) {
        ++result_.unreadable;
        continue;
      }
      switch (planned.layout) {
        case ListingLayout::kFilesBbs: ++result_.filesBbs; break;
        case ListingLayout::kPlain: ++result_.plain; break;
        case ListingLayout::kMasterIndex: ++result_.masterIndexes; break;
      }
      for (std::size_t j = 0; j < planned.covers.size(); ++j) {
        Cover& cover = planned.covers[j];
        if (cover.controlPath) {
          Note("; not used: " + planned.found->listing + " section " +
               WithoutControlCharacters(cover.path) +
               " (a control character in its path, shown as ?)");
          continue;
        }
        Step(progress_);
        cover.counts = cover.names.Count(
            [&](std::string_view name) { return files_.Holds(cover.directory, name); },
            cover.directory == planned.own);
        byDirectory_[cover.directory].push_back({i, j});
      }
    }
  }

  // One spelling of each directory for every line and decision: the walk gives an
  // image's ISO 9660 names ("D:\CPM\AZTEC_C\"), a master index the names the disc's
  // users saw ("\cpm\aztec-c"), which the image also answers to, and so do its Joliet
  // and Rock Ridge names. The index's spelling wins, then those names, so that the
  // areas' entries carry the names of the tree the image was made from.
  void SpellDirectories() {
    std::map<DirectoryIdentity, std::string> spelled;
    auto spell = [&](std::string& directory, bool as_named) {
      DirectoryIdentity identity;
      if (directory.empty() || GetDirectoryIdentity(directory, identity) != dos_error::kNone)
        return;
      auto known = spelled.find(identity);
      if (known == spelled.end()) {
        std::string spelling = as_named ? directory : OtherSpelling(directory);
        // A spelling that a configuration line cannot carry (blanks, quotes, control
        // bytes of a hostile disc's names) stays as the walk found it.
        const bool carried = spelling.size() <= kLongestLine / 2 &&
                             std::none_of(spelling.begin(), spelling.end(), [](char c) {
                               const auto byte = static_cast<unsigned char>(c);
                               return byte < 32 || byte == 127 || c == ' ' || c == '"';
                             });
        if (!carried) spelling = directory;
        known = spelled.emplace(identity, std::move(spelling)).first;
      }
      directory = known->second;
    };
    for (PlannedListing& planned : listings_)
      for (Cover& cover : planned.covers)
        if (!cover.path.empty()) spell(cover.directory, true);
    for (PlannedListing& planned : listings_) {
      if (planned.found == nullptr) continue;
      planned.own = planned.found->directory;
      spell(planned.own, false);
      spell(planned.base, false);
      for (Cover& cover : planned.covers) spell(cover.directory, false);
    }
  }

  // The directory's path below the walked root, as the lines spell it.
  std::string Below(const std::string& directory) const {
    std::string below = directory.substr(std::min(directory.size(), root_.size()));
    if (!below.empty() && below.back() == '\\') below.pop_back();
    return below;
  }

  // The one cover of each directory that the configuration is to use.
  void Choose() {
    for (const auto& [directory, makers] : byDirectory_) {
      std::vector<ListingCover> covers;
      for (const Maker& m : makers) covers.push_back(listings_[m.listing].covers[m.cover].counts);
      if (const std::optional<std::size_t> chosen = ChooseListing(covers)) {
        const Maker& m = makers[*chosen];
        chosen_.emplace(directory, m);
        listings_[m.listing].used = true;
      }
    }
  }

  // FILES.BBS and plain listings first: the batch run passes over a section or an
  // index's own area whose directory already has its area. Then the indexes, each
  // before those whose sections it is chosen over.
  void Order() {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < listings_.size(); ++i) {
      if (!listings_[i].used) continue;
      if (listings_[i].layout == ListingLayout::kMasterIndex)
        indexes.push_back(i);
      else
        order_.push_back(i);
    }
    std::set<std::pair<std::size_t, std::size_t>> before;  // (first, then)
    for (const auto& [directory, chosen] : chosen_) {
      if (listings_[chosen.listing].layout != ListingLayout::kMasterIndex) continue;
      for (const Maker& m : byDirectory_[directory]) {
        if (m.listing != chosen.listing && listings_[m.listing].used &&
            listings_[m.listing].layout == ListingLayout::kMasterIndex)
          before.insert({chosen.listing, m.listing});
      }
    }
    // In the order found, each index as soon as none left waits to go before it; an
    // index of a circle goes first where none is free.
    while (!indexes.empty()) {
      auto free = std::find_if(indexes.begin(), indexes.end(), [&](std::size_t candidate) {
        return std::none_of(indexes.begin(), indexes.end(), [&](std::size_t other) {
          return other != candidate && before.count({other, candidate}) != 0;
        });
      });
      if (free == indexes.end()) free = indexes.begin();
      order_.push_back(*free);
      indexes.erase(free);
    }
  }

  // The areas the batch run makes of the lines in this order, by its rules: a line
  // without sections makes the area of its CD-ROM path; a section is passed over when
  // its directory is the CD-ROM path of another line or already has its area, and an
  // index's own area when its directory already has one.
  void Simulate() {
    std::map<std::string, std::size_t> paths;  // CD-ROM path: lines
    for (std::size_t i : order_) ++paths[listings_[i].base];
    for (std::size_t i : order_) {
      const PlannedListing& planned = listings_[i];
      for (std::size_t j = 0; j < planned.covers.size(); ++j) {
        const Cover& cover = planned.covers[j];
        if (cover.controlPath) continue;
        const bool section = !cover.path.empty();
        if (planned.layout != ListingLayout::kFilesBbs) {
          if (made_.count(cover.directory) != 0) continue;
          const std::size_t others = paths[cover.directory] - (planned.base == cover.directory);
          if (section && others > 0) continue;
        }
        made_.emplace(cover.directory, Maker{i, j});
        ++result_.areas;
      }
    }
  }

  // The line of a listing's banner that names the directory (its last component, as
  // the lines spell it or as the walk found it); empty when none does.
  std::string BannerTitle(const PlannedListing& planned) const {
    auto last = [](std::string_view directory) {
      if (!directory.empty() && directory.back() == '\\') directory.remove_suffix(1);
      return directory.substr(directory.rfind('\\') + 1);
    };
    const std::string_view spelled = last(planned.own);
    const std::string_view walked = last(planned.found->directory);
    if (spelled.empty() || spelled.back() == ':') return {};  // the root names no directory
    // The line above a "path:" line that names the directory (as a master index heads
    // its sections), or one that names it itself.
    auto names = [&](std::string_view text) {
      return EqualsIgnoringAsciiCase(text, spelled) || EqualsIgnoringAsciiCase(text, walked);
    };
    for (const PlannedListing::BannerLine& line : planned.banner)
      if (names(line.pathBelow) || HoldsName(line.text, spelled) || HoldsName(line.text, walked))
        return line.text;
    return {};
  }

  std::string TitleFor(const PlannedListing& planned) const {
    // An index line titles each section by its heading; its own title stands for
    // sections without one.
    if (planned.layout != ListingLayout::kMasterIndex) {
      // The heading a master index gives the directory, else a banner of a listing of
      // the directory that names it (the one used first), else its path.
      for (const Maker& m : byDirectory_.at(planned.base)) {
        const Cover& cover = listings_[m.listing].covers[m.cover];
        if (!cover.heading.empty()) return cover.heading;
      }
      if (std::string banner = BannerTitle(planned); !banner.empty()) return banner;
      for (const Maker& m : byDirectory_.at(planned.base)) {
        const PlannedListing& other = listings_[m.listing];
        if (other.own != planned.own) continue;
        if (std::string banner = BannerTitle(other); !banner.empty()) return banner;
      }
    }
    return WithoutQuotes(Below(planned.own));
  }

  std::string ListingLine(const PlannedListing& planned) const {
    const std::string switches = planned.layout == ListingLayout::kFilesBbs ? " /F /X" : " /I /X";
    const std::string head = planned.found->listing + " " + planned.base;
    const std::string title = TitleFor(planned);
    std::string line = head;
    if (!title.empty()) line += " \"" + title + "\"";
    line += switches;
    // A line too long for the reader loses its title first.
    if (line.size() > kLongestLine) line = head + switches;
    return line;
  }

  void Note(const std::string& line) {
    comments_.push_back(line.size() > kLongestLine ? line.substr(0, kLongestLine) : line);
  }

  // The comment lines for the listings and sections that make no area.
  void NoteNotUsed() {
    for (const auto& [directory, error] : walk_.unreadable)
      Note("; " + directory + " cannot be read (DOS error " + std::to_string(error) +
           "): its files are in no area");
    for (const std::string& name : walk_.controlNames)
      Note("; passed over: " + name + " (a control character in its name, shown as ?)");
    for (std::size_t i = 0; i < listings_.size(); ++i) {
      const PlannedListing& planned = listings_[i];
      if (planned.error != dos_error::kNone) {
        Note("; not used: " + planned.found->listing + " (it cannot be read: DOS error " +
             std::to_string(planned.error) + ")");
      } else if (planned.covers.empty()) {
        Note("; not used: " + planned.found->listing + " (it names no file)");
      }
    }
    for (const auto& [directory, makers] : byDirectory_) {
      const auto made = made_.find(directory);
      for (const Maker& m : makers) {
        const PlannedListing& planned = listings_[m.listing];
        const Cover& cover = planned.covers[m.cover];
        if (made != made_.end() && made->second.listing == m.listing &&
            made->second.cover == m.cover) {
          if (cover.counts.names == 0)
            Note("; " + CoverName(planned, cover) +
                 (cover.names.Size() == 0 ? ": it names no file"
                                          : ": none of the files it names is in " + directory) +
                 ", its area stays empty");
          continue;
        }
        if (planned.used) ++result_.sectionsPassedOver;
        if (made == made_.end()) {
          Note("; not used for " + directory + ": " + CoverName(planned, cover) +
               " (it names none of the directory's files)");
          continue;
        }
        const PlannedListing& user = listings_[made->second.listing];
        const Cover& used = user.covers[made->second.cover];
        Note("; not used for " + directory + ": " + CoverName(planned, cover) + " (" +
             CoverReason(cover.counts, used.counts) + "; used: " + CoverName(user, used) + ")");
      }
    }
  }

  void Write() {
    NoteNotUsed();
    std::vector<std::string>& lines = result_.lines;
    lines = {"; The areas of " + std::string(root_) + ", one for each directory: tarnodir /B /Q",
             "MASK DIR?.LST", "DIRS 1", "SKIP 0"};
    lines.insert(lines.end(), comments_.begin(), comments_.end());
    lines.push_back("END");
    std::optional<std::string> top;
    for (std::size_t i : order_) {
      const PlannedListing& planned = listings_[i];
      const std::string below = WithoutQuotes(Below(planned.own));
      const std::string this_top = below.substr(0, below.find('\\'));
      if (!this_top.empty() && this_top != top) lines.push_back("> " + this_top);
      top = this_top;
      lines.push_back(ListingLine(planned));
      ++result_.used;
    }
    // Each listing not used, once, by why.
    for (const PlannedListing& planned : listings_) {
      if (planned.used || planned.error != dos_error::kNone) continue;
      const bool names_files =
          std::any_of(planned.covers.begin(), planned.covers.end(),
                      [](const Cover& cover) { return cover.counts.names > 0; });
      ++(names_files ? result_.passedOverForOthers : result_.namingNoFile);
    }
  }

  const DiscWalkResult& walk_;
  std::string root_;
  Progress progress_;
  std::vector<PlannedListing> listings_;
  DirectoryFiles files_;
  std::map<std::string, std::vector<Maker>> byDirectory_;
  std::map<std::string, Maker> chosen_;
  std::vector<std::size_t> order_;
  std::map<std::string, Maker> made_;
  std::vector<std::string> comments_;
  DiscConfiguration result_;
};

bool Exists(const char* name) {
  std::uint8_t attributes = 0;
  return GetFileAttributes(name, attributes) == dos_error::kNone;
}

// The header of every area, for a sysop who has none yet: the drawn box, titled with
// the disc. False when a template is there already (it is never replaced).
bool WriteStarterTemplate(Converter& converter, std::string_view root) {
  if (Exists(kHeaderTemplateName)) return false;
  std::string area(kAreaCells, ' ');
  CentreIntoField("CD-ROM FILES", area, kAreaCells, kAreaCentre);
  std::string line1(kDescriptionCells, ' ');
  CentreIntoField("The files of the CD-ROM " + std::string(root), line1, kDescriptionCells,
                  kDescriptionCentre);
  const std::string line2(kDescriptionCells, ' ');
  std::vector<std::string> lines;
  for (int line = 1; line <= 8; ++line)
    lines.push_back(";" + HeaderBoxLine(line, area, line1, line2));
  return WriteNewOutput(converter, lines, {kHeaderTemplateName}) == 0;
}

}  // namespace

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
  // The spinner turns once a directory and at every step of the plan, so a long walk
  // shows that it goes on; a stop is heard there, and the run ends before it writes.
  const std::function<void()> spin = [&converter] {
    StepSpinner(converter);
    if (converter.console.StopRequested()) HaltForLackOfInput(converter);
  };
  const int walked = WalkDiscTree(state.cdRomPath.View(), result, spin);
  // Standard error names the path, and the variable an unmapped drive needs, as a
  // batch run's halt does.
  if (walked != dos_error::kNone)
    NoteError(state, FileFailureLine("cannot walk", state.cdRomPath.View(), walked));
  CheckOpen(converter, walked);
  std::string passed_over =
      result.passedOver == 0
          ? std::string()
          : "; " + Count(result.passedOver, "name", "names") +
                " passed over by the walk (blanks or quotes in them, or too long for a line)";
  for (const std::string& name : result.controlNames)
    passed_over += "; passed over: " + name + " (a control character in its name)";
  if (result.listings.empty()) {
    ReportLinksNotFollowed(converter);
    ClearPromptRow(console);
    console.WriteLine("TARNODIR Done: no listings found ....");
    std::string unreadable;
    for (const auto& [directory, error] : result.unreadable)
      unreadable += (unreadable.empty() ? "; not read: " : ", ") + directory + " (DOS error " +
                    std::to_string(error) + ")";
    EmitReportLine(state.reports, std::string(state.cdRomPath.View()) + ": " +
                                      Count(result.directories, "directory", "directories") +
                                      " walked, no listings found" + passed_over + unreadable +
                                      "; nothing written");
    return;
  }

  // An existing configuration is never replaced; the new one stands beside it.
  auto both_exist = [&console] {
    const std::string both =
        std::string(kBatchConfigurationName) + " and " + kNewBatchConfigurationName + " both exist";
    ClearPromptRow(console);
    console.WriteLine(both + ": nothing written");
    throw ProgramHalt{dos_error::kAccessDenied, both + "; neither was replaced"};
  };
  const char* name =
      Exists(kBatchConfigurationName) ? kNewBatchConfigurationName : kBatchConfigurationName;
  // Looked at before the plan, so that a walk with no name to go to is not planned.
  if (Exists(name)) both_exist();
  const DiscConfiguration configuration =
      PlanDiscConfiguration(result, state.cdRomPath.View(), spin);
  ReportLinksNotFollowed(converter);
  ClearPromptRow(console);
  // Whole before it takes its name, and only a name that nothing stands under at that
  // moment: of two walks at once, one writes TARNODIR.CFG and the other TARNODIR.NEW.
  state.outputListingName = name;
  const int taken = WriteNewOutput(
      converter, configuration.lines,
      name == kBatchConfigurationName
          ? std::vector<const char*>{kBatchConfigurationName, kNewBatchConfigurationName}
          : std::vector<const char*>{kNewBatchConfigurationName});
  if (taken < 0) both_exist();
  if (taken == 1) name = kNewBatchConfigurationName;
  std::string report =
      std::string(name) + ": " + DiscConfigurationCounts(configuration) + passed_over;
  if (WriteStarterTemplate(converter, state.cdRomPath.View()))
    report += std::string("; ") + kHeaderTemplateName + " written";
  if (name == kNewBatchConfigurationName)
    report += std::string("; /B reads only ") + kBatchConfigurationName + ": rename " +
              kNewBatchConfigurationName + " to " + kBatchConfigurationName + " to use it";
  console.WriteLine("TARNODIR Done ....");
  EmitReportLine(state.reports, report);
}

DiscConfiguration PlanDiscConfiguration(const DiscWalkResult& walk, std::string_view root,
                                        const std::function<void()>& progress) {
  return Planner(walk, root).Plan(progress);
}

std::string DiscConfigurationCounts(const DiscConfiguration& c) {
  const std::uint64_t found = c.filesBbs + c.plain + c.masterIndexes + c.unreadable;
  // The layouts found, those with none left out.
  std::string layouts;
  auto add = [&](std::uint64_t n, const std::string& what) {
    if (n == 0) return;
    if (!layouts.empty()) layouts += ", ";
    layouts += std::to_string(n) + " " + what;
  };
  add(c.masterIndexes, c.masterIndexes == 1 ? "master index" : "master indexes");
  add(c.filesBbs, "FILES.BBS");
  add(c.plain, "name-size-date");
  add(c.unreadable, "unreadable");
  std::string text = Count(c.directories, "directory", "directories") + " walked, " +
                     Count(found, "listing", "listings") + " found (" + layouts + "); " +
                     std::to_string(c.used) + " used, one line each, for " +
                     Count(c.areas, "area", "areas");
  const std::uint64_t passed_over = c.passedOverForOthers + c.namingNoFile + c.unreadable;
  if (passed_over > 0) {
    std::string why;
    auto reason = [&](std::uint64_t n, const std::string& what) {
      if (n == 0) return;
      if (!why.empty()) why += ", ";
      why += std::to_string(n) + " " + what;
    };
    reason(c.passedOverForOthers, "where another listing is used for the directory");
    reason(c.namingNoFile, "naming none of the directory's files");
    reason(c.unreadable, "that cannot be read");
    text += "; " + std::to_string(passed_over) + " passed over, named above END (" + why + ")";
  }
  if (c.sectionsPassedOver > 0)
    text += "; " + Count(c.sectionsPassedOver, "master index section", "master index sections") +
            (c.sectionsPassedOver == 1 ? " passed over, its directory's area made by another line"
                                       : " passed over, their directories' areas made by other "
                                         "lines");
  if (c.unreadableDirectories > 0)
    text += "; " +
            Count(c.unreadableDirectories, "directory that cannot be read",
                  "directories that cannot be read") +
            ", named above END";
  return text;
}

}  // namespace tarno
