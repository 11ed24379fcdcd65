// SPDX-License-Identifier: MIT
#include "converter/index_areas.h"

#include "common/text/shown_text.h"
#include "converter/batch_area.h"
#include "converter/conversion_pass.h"
#include "converter/file_report.h"
#include "converter/listing_header.h"
#include "converter/master_index.h"
#include "converter/screen_layer.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

class MasterIndexRun {
 public:
  MasterIndexRun(Converter& converter, std::uint64_t line_number)
      : converter_(converter),
        state_(converter.state),
        lineNumber_(line_number),
        ownPath_(state_.cdRomPath.View()),
        lineTitle_(state_.areaTitle.View()),
        listing_(state_.sourceListingName.View()) {
    state_.areaTitle.Clear();
    mode_ = ReportModeOf(state_.options);
    mode_.lookedUp = true;  // every entry, as with /L
    mode_.archives = state_.options.archiveDescriptions;
    mode_.section = true;
  }

  void Run() {
    TextFile& source = state_.sourceListing;
    ShowBatchNames(converter_);
    OpenInputFile(converter_, source, listing_);
    // Held open, so an output that names the template is refused and destroys nothing.
    HoldHeaderTemplate(state_);
    SkipLines(converter_);
    while (!source.AtEnd() && !converter_.console.StopRequested()) {
      // Kept apart from sourceLine, which the header copy of a new area uses.
      source.ReadLine(line_);
      state_.areaExport.line = source.LinesRead();
      Line(reader_.Read(line_));
    }
    const bool complete = source.AtEnd() && !converter_.console.StopRequested();
    CommitLikeAnEntry();
    if (pass_) pass_->Finish(!complete, complete ? source.CtrlZLineWithTextAfter() : 0);
    if (!complete) {
      // A stop cut the area in hand: it keeps what it held before, and the run ends.
      pass_.reset();
      NoteStoppedListing(converter_);
      HaltForLackOfInput(converter_);
    }
    CloseArea();
    source.Close();
  }

 private:
  // A text line passed over that looks like an entry counts as one only when no
  // "path:" line follows it before the next line of the index: else it is the heading
  // of the section ("ZCPR3.3 Files").
  void CommitLikeAnEntry() {
    if (likeAnEntry_ && pass_) pass_->NoteLikeAnEntry();
    likeAnEntry_ = false;
  }

  void Line(IndexLine kind) {
    if (kind == IndexLine::kSection)
      likeAnEntry_ = false;
    else if (kind != IndexLine::kPassedOver || reader_.HeadingCandidate())
      CommitLikeAnEntry();
    switch (kind) {
      case IndexLine::kSection: {
        if (pass_) pass_->Finish(false, 0);
        CloseArea();
        ownAreaDecided_ = true;
        // A path with a control character would put it into every entry line.
        if (HoldsControlCharacter(reader_.Path())) {
          EmitReportLine(state_.reports, listing_ + " section " +
                                             WithoutControlCharacters(reader_.Path()) +
                                             " passed over: a control character in its path");
          break;
        }
        const std::string directory = SectionDirectory(ownPath_, reader_.Path());
        std::string title = reader_.Heading();
        if (title.empty()) title = lineTitle_.empty() ? directory : lineTitle_;
        OpenArea(directory, title, "section " + reader_.Path(), true);
        break;
      }
      case IndexLine::kEntry:
        if (!ownAreaDecided_ && !reader_.InSection()) {
          ownAreaDecided_ = true;
          OpenArea(ownPath_, lineTitle_.empty() ? ownPath_ : lineTitle_, "entries before a section",
                   false);
        }
        if (!pass_) break;
        pass_->Entry(reader_.Cleaned(), true);
        break;
      case IndexLine::kContinuation:
        if (!pass_) break;
        pass_->Continuation(std::string_view(reader_.Cleaned()).substr(1));
        break;
      case IndexLine::kSubdirectory:
        if (pass_) pass_->Subdirectory();
        break;
      case IndexLine::kPassedOver:
        if (pass_) pass_->PassedOver();
        if (reader_.HeadingCandidate()) likeAnEntry_ = LooksLikeAnEntry(reader_.Cleaned());
        break;
    }
  }

  void OpenArea(const std::string& directory, const std::string& title, const std::string& what,
                bool section) {
    if (const std::optional<std::string> why =
            AreaPassedOverBecause(state_.areaDirectories, directory, lineNumber_, section)) {
      // With /Q only the total counts them: the configuration chose so.
      if (state_.reports.lookOnly)
        ++state_.reports.sectionsPassedOver;
      else
        EmitReportLine(state_.reports, listing_ + " " + what + " passed over: " + *why);
      return;
    }
    if (!TakeAreaNumber(state_)) {
      state_.areaDirectories.made.emplace(directory, std::string());
      return;
    }
    state_.cdRomPath = directory;
    state_.outputListingName = AreaListingName(state_);
    state_.areaTitle = title;
    ShowBatchNames(converter_);
    CreateOutputFile(converter_, state_.outputListing, state_.outputReplacement,
                     state_.outputListingName.View());
    BeginBatchArea(converter_);
    pass_.emplace(converter_, mode_);
  }

  void CloseArea() {
    // An open output marks an area in hand, so the call does nothing before the first area or
    // after a refused one. The pass is destroyed before the area is ended.
    if (!state_.outputListing.IsOpen()) return;
    pass_.reset();
    EndBatchArea(converter_);
  }

  Converter& converter_;
  ConverterState& state_;
  std::uint64_t lineNumber_;
  std::string ownPath_;
  std::string lineTitle_;
  std::string listing_;
  ReportMode mode_;
  IndexSectionReader reader_;
  std::optional<AreaPass> pass_;
  bool ownAreaDecided_ = false;
  bool likeAnEntry_ = false;  // the last text line passed over looks like an entry
  std::string line_;
};

}  // namespace

std::optional<std::string> AreaPassedOverBecause(const AreaDirectories& areas,
                                                 std::string_view directory,
                                                 std::uint64_t line_number, bool section) {
  const std::string key(directory);
  if (section) {
    const auto [first, last] = areas.linePaths.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (it->second != line_number)
        return key + " is the CD-ROM path of " + kBatchConfigurationName + " line " +
               std::to_string(it->second);
    }
  }
  if (const auto made = areas.made.find(key); made != areas.made.end())
    return key + " has its area in " + made->second;
  return std::nullopt;
}

void ConvertMasterIndex(Converter& converter, std::uint64_t line_number) {
  MasterIndexRun(converter, line_number).Run();
}

}  // namespace tarno
