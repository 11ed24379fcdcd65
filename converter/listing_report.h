// SPDX-License-Identifier: MIT
#pragma once
// What happened to each converted listing: the counts behind the one line the sysop
// reads when a listing is done, with a hint when the layout or the CD-ROM path looks
// wrong, and the total line of a batch.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/drive_back_end.h"
#include "converter/name_tally.h"

namespace tarno {

struct ListingCounts {
  std::uint64_t entries = 0;                // entry lines written
  std::uint64_t continuations = 0;          // continuation lines taken
  std::uint64_t passedOver = 0;             // blank or ignored lines
  std::uint64_t passedOverLikeEntries = 0;  // of those, lines that start with a file name
  std::uint64_t subdirectories = 0;         // "<DIR>" lines, no entries (/F, /X, /I)
  std::uint64_t notFound = 0;               // entries whose file the CD-ROM lacks
  std::string firstNotFound = {};           // the name of the first of them
  std::uint64_t byOtherNames = 0;           // found only by Joliet or Rock Ridge names
  std::uint64_t continuationsLeftOut = 0;   // continuation lines of entries left out
  std::uint64_t controlNamesLeftOut = 0;    // files of a directory run named with one (/D)
  std::uint64_t repeatedNames = 0;          // names written more than once, each counted once
  std::uint64_t withoutSize = 0;            // entry lines with no number after the name
  std::uint64_t entryLines = 0;             // every entry line, written or left out
  std::uint64_t fromArchives = 0;           // descriptions taken from inside archives (/Z)
  std::uint64_t archivesNotRead = 0;        // archives broken, encrypted, cut short (/Z)
  std::uint64_t archivesNotNamed = 0;       // of those, the ones past kMostArchivesNamed
  bool namesCapped = false;                 // more names than kMostNamesTracked
  bool stopped = false;                     // a stop signal ended the pass early
  std::uint64_t ctrlZLine = 0;              // a Ctrl-Z in this line ended the text before
                                            // more of it (0: none did)
};

// Archives not read named with their reason in one run; the others are counted.
constexpr std::uint64_t kMostArchivesNamed = 20;
// Names kept per listing for the count of repeated names; memory stays bounded on a
// listing of any size (a CD-ROM's largest index has some 20000).
constexpr std::size_t kMostNamesTracked = 250000;

// How the listing was converted, for the wording of its line.
struct ReportMode {
  bool lookedUp = false;  // every entry was looked up on the CD-ROM (/L, /F or /X)
  bool leftOut = false;   // entries not found were left out (/X)
  bool filesBbs = false;  // read in the FILES.BBS layout (/F)
  bool archives = false;  // descriptions were taken from inside archives (/Z)
  bool section = false;   // one area of a master index (/I): its directory is named
  // The names the CD-ROM path's drive knows its files by, for the hint that most
  // entries are not there.
  DriveBackEnd::Naming naming = {};
};

struct ListingReports {
  // Set by the program when the lines can go out at once (no terminal to give back);
  // otherwise they are kept in `lines` for after the terminal is given back.
  std::function<void(std::string_view)> emit;
  std::vector<std::string> lines;
  ListingCounts current;
  ListingCounts total;
  std::uint64_t listings = 0;
  NameTally seen;        // the names written, and whether counted as repeated
  ReportMode totalMode;  // how any listing of a batch was converted, for its total
  // A batch with /Q: a listing's line goes out only where something needs a look
  // (NeedsALook), and the total says how many did.
  bool lookOnly = false;
  std::uint64_t archivesNamed = 0;  // archives not read named so far in the run
  std::uint64_t listingsToLookAt = 0;
  std::uint64_t sectionsPassedOver = 0;  // master index sections whose area is elsewhere
};

// A fresh count for the listing about to be converted.
void StartListingReport(ListingReports& reports);
// An entry line; `after_name` is its text after the name (for the layout hint).
void NoteEntryLine(ListingReports& reports, std::string_view after_name);
// An entry written under `raw_name`.
void NoteWrittenEntry(ListingReports& reports, std::string_view raw_name);
// True when a listing's counts hold something its sysop should look at: entries not
// found, lines passed over that look like entries, names more than once, archives not
// read, a listing cut short or read only to a Ctrl-Z, or a layout that looks wrong.
bool NeedsALook(const ListingCounts& counts, const ReportMode& mode);
// A line passed over that starts in column 1 with what looks like a DOS file name
// ("README.TXT STORED OFF-LINE", "3-DIM.MWB" alone in an index): a file perhaps lost.
bool LooksLikeAnEntry(std::string_view cleaned);
// The line for the listing just converted (the counts of reports.current).
std::string ListingReportLine(const ListingCounts& counts, std::string_view output_name,
                              const ReportMode& mode, std::string_view cd_rom_path);
// Adds the current counts to the total and sends out the listing's line.
void FinishListingReport(ListingReports& reports, std::string_view output_name,
                         const ReportMode& mode, std::string_view cd_rom_path);
// The line of a directory run with /Z: the files listed and what the archives gave.
std::string DirectoryReportLine(const ListingCounts& counts, std::string_view output_name);
// The total line of a batch.
std::string TotalReportLine(const ListingCounts& total, std::uint64_t listings,
                            const ReportMode& mode);
// The total line of a batch whose listings were converted by `mode`, or by more where a
// listing line's own switches added to it.
void FinishBatchReport(ListingReports& reports, const ReportMode& mode);
// Sends a line out at once when the program can, else keeps it; a line longer than 80
// columns goes out on several (FitReportLine).
void EmitReportLine(ListingReports& reports, std::string line);

}  // namespace tarno
