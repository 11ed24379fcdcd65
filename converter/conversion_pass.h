// SPDX-License-Identifier: MIT
#pragma once
// The conversion pass over one source listing, with its progress screen, and the
// skipping of the leading lines before it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/converter_state.h"
#include "converter/progress_display.h"

namespace tarno {

// Discards state.skipCount lines of state.sourceListing (each through sourceLine); a
// source with fewer lines is read to its end, a count below 1 skips nothing.
void SkipLines(Converter& converter);
// Converts the rest of state.sourceListing into state.outputListing, with state.cdRomPath
// and state.options. Shows each entry and the spinner; the first entry of a pass draws
// the progress labels. Pauses 10 ms per entry through the console unless options.quick
// (the file and the screen come out the same). A stop signal ends the pass early, the
// held description still written; the result is then false (true when the source was
// read to its end). Headless there is no pause and the progress shows only the last
// entry. Read and write failures propagate as RunTimeError.
// With options.filesBbsLayout a name alone is an entry too; with options.leaveOutMissing
// an entry whose file is not on the CD-ROM is left out with its continuation lines.
// The counts go to state.reports, whose line for the listing goes out at the end.
bool ConvertListing(Converter& converter);
// How the options convert a listing, for its report line.
ReportMode ReportModeOf(const ConversionOptions& options);

// The lines of one output listing, converted one at a time: ConvertListing reads a
// whole source through one, and a master index runs one for each of its sections.
// Made, it starts the listing afresh (description state, counts, the CD-ROM look-up);
// Finish writes what is held and sends the listing's report line.
class AreaPass {
 public:
  AreaPass(Converter& converter, const ReportMode& mode);
  AreaPass(const AreaPass&) = delete;
  AreaPass& operator=(const AreaPass&) = delete;

  // A cleaned entry line. In the index layout its size and date are always looked up
  // on the CD-ROM and its description is the text after them (empty when none is).
  void Entry(std::string_view cleaned, bool index_layout);
  // The text of a continuation line (after its leading blank).
  void Continuation(std::string_view text);
  // A line passed over; `cleaned`, the line cleaned, tells whether it looks like an entry.
  void PassedOver(std::string_view cleaned = {});
  // A line passed over earlier looked like an entry after all (it was no heading).
  void NoteLikeAnEntry() { ++converter_.state.reports.current.passedOverLikeEntries; }
  // A "<DIR>" line, in the layouts the switches read: no entry; the indented lines
  // after it are passed over with it.
  void Subdirectory();
  // `stopped`: a stop signal cut the source; `ctrl_z_line`: the line of a Ctrl-Z that
  // ended the text before more of it (0 when none did).
  void Finish(bool stopped, std::uint64_t ctrl_z_line);

 private:
  Converter& converter_;
  ReportMode mode_;
  ProgressDisplay progress_;
  bool paced_;
  bool leavingOut_ = false;      // an entry not on the CD-ROM is left out with its lines
  bool inSubdirectory_ = false;  // the lines after a "<DIR>" line are its own
  bool entrySeen_ = false;
  // Buffers kept for the whole pass, so a line costs no allocation.
  std::string rest_;
  std::string continuation_;
  std::string path_;                       // an entry's file, for its archive description
  std::vector<std::string> archiveLines_;  // the description from inside it (/Z)
};

// The pause after every converted entry and every listed file.
constexpr int kEntryPauseMilliseconds = 10;

}  // namespace tarno
