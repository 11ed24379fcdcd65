// SPDX-License-Identifier: MIT
#include "converter/listing_report.h"

#include "common/text/blanks.h"
#include "common/text/shown_text.h"
#include "converter/report_wrap.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// Turns the counts taken while a listing is converted into the one line that reports on it, and
// adds them up for the closing line of a batch. StartListingReport has to open each listing:
// FinishListingReport adds the current counts to the total but leaves them standing, so without a
// fresh start they would be added again. NoteEntryLine and NoteWrittenEntry count in between, and
// FinishBatchReport closes the batch from the total. The listing and total lines are put together
// from the same part builders, and finished lines go out through EmitReportLine.
std::string CommonCounts(const ListingCounts& counts) {
  std::string text = Count(counts.entries, "entry", "entries") + ", " +
                     Count(counts.continuations, "continuation line", "continuation lines") + ", " +
                     Count(counts.passedOver, "line passed over", "lines passed over");
  if (counts.passedOverLikeEntries > 0)
    text += " (" + std::to_string(counts.passedOverLikeEntries) +
            (counts.passedOverLikeEntries == 1 ? " looks" : " look") + " like an entry)";
  if (counts.subdirectories > 0)
    text += ", " + Count(counts.subdirectories, "subdirectory line", "subdirectory lines");
  return text;
}

std::string RepeatedPart(const ListingCounts& counts) {
  std::string part = Count(counts.repeatedNames, "name more than once", "names more than once");
  // Past the limit the count covers only the names that were kept, so the line says so. In a total
  // the note appears as soon as one listing reached the limit.
  if (counts.namesCapped)
    part += " (among the first " + std::to_string(kMostNamesTracked) + " names)";
  return part;
}

std::string NotFoundPart(const ListingCounts& counts, const ReportMode& mode) {
  // Without a lookup the count stays meaningless, and "0 not found" would read as a check that was
  // passed.
  if (!mode.lookedUp) return "not checked on the CD-ROM";
  std::string part = std::to_string(counts.notFound) + " not found on the CD-ROM";
  if (mode.leftOut)
    part += " (left out, with " +
            Count(counts.continuationsLeftOut, "continuation line", "continuation lines") + ")";
  else
    part += " (written with 00000000 00-00-00)";
  return part;
}

// The entries an image's ISO 9660 names did not find, its Joliet or Rock Ridge names did.
std::string OtherNamesPart(const ListingCounts& counts) {
  // The part brings its own leading comma, so callers append it without asking whether it is
  // empty; ArchivePart does the same.
  if (counts.byOtherNames == 0) return {};
  return ", " + std::to_string(counts.byOtherNames) +
         " found by their Joliet/Rock Ridge names (the image's ISO 9660 names differ)";
}

// How the names were looked for, and one that was not found: "by their ISO 9660,
// Joliet or Rock Ridge names in any letter case, such as 3-DIM.MWB".
std::string LookedFor(const ListingCounts& counts, const ReportMode& mode) {
  const DriveBackEnd::Naming& naming = mode.naming;
  std::string text = " by their ";
  // The ISO 9660, Joliet and Rock Ridge wording fits an image only; for other drives the plain
  // word "names" has to do.
  if (!naming.image) {
    text += "names";
  } else {
    text += "ISO 9660";
    // Both kinds are tested before either one alone, since the single cases would also hold then.
    // With Joliet only the text becomes "by their ISO 9660 or Joliet names".
    if (naming.joliet && naming.rockRidge)
      text += ", Joliet or Rock Ridge";
    else if (naming.joliet)
      text += " or Joliet";
    else if (naming.rockRidge)
      text += " or Rock Ridge";
    text += " names";
  }
  text += " in any letter case";
  if (naming.image && !naming.joliet && !naming.rockRidge)
    text += " (the image holds no Joliet or Rock Ridge names)";
  if (!counts.firstNotFound.empty()) text += ", such as " + counts.firstNotFound;
  return text;
}

// ", 3 descriptions from archives, 1 archive not read" with /Z, else nothing.
std::string ArchivePart(const ListingCounts& counts, const ReportMode& mode) {
  if (!mode.archives) return {};
  std::string part =
      ", " + Count(counts.fromArchives, "description from archives", "descriptions from archives") +
      ", " + Count(counts.archivesNotRead, "archive not read", "archives not read");
  // The subtraction relies on archivesNotNamed being a part of archivesNotRead; the counts are
  // unsigned and would wrap otherwise. With 23 not read and 3 of them not named, the line says
  // "(20 named above, 3 past the 20 a run names)".
  if (counts.archivesNotRead > 0)
    part += counts.archivesNotNamed == 0
                ? std::string(" (named above)")
                : " (" + std::to_string(counts.archivesNotRead - counts.archivesNotNamed) +
                      " named above, " + std::to_string(counts.archivesNotNamed) + " past the " +
                      std::to_string(kMostArchivesNamed) + " a run names)";
  return part;
}

}  // namespace

// Tests the first word for the 8.3 form, where the dot and an extension of 1 to 3 characters are
// required. README.TXT passes with its dot at 6 and 10 - 6 - 1 = 3 characters after it; README
// alone fails, which keeps ordinary words at the start of a text line from counting as files.
bool LooksLikeAnEntry(std::string_view cleaned) {
  if (cleaned.empty() || cleaned.front() == ' ') return false;
  const std::string_view name = cleaned.substr(0, std::min(cleaned.find(' '), cleaned.size()));
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 8 || name.size() - dot - 1 > 3 ||
      name.size() == dot + 1)
    return false;
  for (std::size_t at = 0; at < name.size(); ++at) {
    // Only the first dot is skipped. A second one is not among the characters allowed below, so
    // A.B.C is turned down.
    if (at == dot) continue;
    const char c = name[at];
    const bool letter_or_digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && std::string_view("!#$%&'()-@^_`{}~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// With /Q this decides whether a listing's line goes out at all, so each hint that
// ListingReportLine can add needs its condition here too. The layout test is the same in both
// places: more than half of the entry lines without a size, so 6 of 10 count and 5 of 10 do not.
bool NeedsALook(const ListingCounts& c, const ReportMode& mode) {
  const bool wrong_layout =
      !mode.lookedUp && !mode.filesBbs && c.entryLines > 0 && c.withoutSize * 2 > c.entryLines;
  return c.notFound > 0 || c.passedOverLikeEntries > 0 || c.repeatedNames > 0 ||
         c.archivesNotRead > 0 || c.stopped || c.ctrlZLine != 0 || wrong_layout;
}

// Clears only what belongs to one listing; the total, the number of listings and the modes
// gathered so far stay.
void StartListingReport(ListingReports& reports) {
  reports.current = ListingCounts{};
  reports.seen.Clear();
}

void NoteEntryLine(ListingReports& reports, std::string_view after_name) {
  ++reports.current.entryLines;
  const std::string_view rest = TrimLeadingBlanks(after_name);
  // Only the first word after the name is tested. When no blank follows it, find gives npos and
  // substr takes the whole rest.
  if (!LooksLikeSize(rest.substr(0, rest.find(' ')))) ++reports.current.withoutSize;
}

void NoteWrittenEntry(ListingReports& reports, std::string_view raw_name) {
  ++reports.current.entries;
  // A name adds to the count only when the tally answers kAgain; kRepeatedBefore adds nothing, so
  // a name written five times counts once.
  switch (reports.seen.Note(raw_name, kMostNamesTracked)) {
    case NameTally::Seen::kAgain: ++reports.current.repeatedNames; break;
    case NameTally::Seen::kNotKept: reports.current.namesCapped = true; break;
    case NameTally::Seen::kFirst:
    case NameTally::Seen::kRepeatedBefore: break;
  }
}

std::string ListingReportLine(const ListingCounts& counts, std::string_view output_name,
                              const ReportMode& mode, std::string_view cd_rom_path) {
  std::string line(output_name);
  if (mode.section) line += ", " + std::string(cd_rom_path);
  line += ": " + CommonCounts(counts) + ", " + NotFoundPart(counts, mode) + OtherNamesPart(counts) +
          ", " + RepeatedPart(counts) + ArchivePart(counts, mode);
  if (counts.stopped) line += "; stopped before the end of the source";
  if (counts.ctrlZLine != 0)
    line += "; reading stopped at the Ctrl-Z in line " + std::to_string(counts.ctrlZLine) +
            ", the text after it is not read";
  // The hints measure against entry lines, not written entries, because /X leaves the missing ones
  // unwritten. With 10 entry lines and 6 not found, 6 * 2 > 10 brings the hint, though only 4
  // entries may have been written.
  const std::uint64_t lines = counts.entryLines;
  if (!mode.lookedUp && !mode.filesBbs && lines > 0 && counts.withoutSize * 2 > lines)
    line +=
        "; most entries have no size after the name: this looks like the FILES.BBS "
        "layout, try /F";
  if (mode.lookedUp && lines > 0 && counts.notFound * 2 > lines) {
    line += "; most entries are not in ";
    line += cd_rom_path.empty() ? std::string("the current directory")
                                : "the CD-ROM path " + std::string(cd_rom_path);
    line += LookedFor(counts, mode);
  }
  return line;
}

// The sums are written out field by field, so a new counter reaches the batch total only when it
// is added here as well. The stop, the Ctrl-Z line and the first name not found concern a single
// listing and are not carried over.
void FinishListingReport(ListingReports& reports, std::string_view output_name,
                         const ReportMode& mode, std::string_view cd_rom_path) {
  const ListingCounts& c = reports.current;
  ListingCounts& t = reports.total;
  t.entries += c.entries;
  t.continuations += c.continuations;
  t.passedOver += c.passedOver;
  t.passedOverLikeEntries += c.passedOverLikeEntries;
  t.subdirectories += c.subdirectories;
  t.notFound += c.notFound;
  t.byOtherNames += c.byOtherNames;
  t.continuationsLeftOut += c.continuationsLeftOut;
  // Repeats are counted within one listing, as the names are cleared at the end: a name written
  // once in each of two listings adds nothing.
  t.repeatedNames += c.repeatedNames;
  t.withoutSize += c.withoutSize;
  t.entryLines += c.entryLines;
  t.fromArchives += c.fromArchives;
  t.archivesNotRead += c.archivesNotRead;
  t.archivesNotNamed += c.archivesNotNamed;
  t.namesCapped = t.namesCapped || c.namesCapped;
  ++reports.listings;
  // A mode once on stays on for the total, so one listing with /Z is enough to bring the archive
  // counts into the total line.
  ReportMode& total = reports.totalMode;
  total.lookedUp = total.lookedUp || mode.lookedUp;
  total.leftOut = total.leftOut || mode.leftOut;
  total.filesBbs = total.filesBbs || mode.filesBbs;
  total.archives = total.archives || mode.archives;
  // The sums above are already made, so a listing kept quiet by /Q still counts in the total.
  if (!reports.lookOnly || NeedsALook(c, mode)) {
    if (reports.lookOnly) ++reports.listingsToLookAt;
    EmitReportLine(reports, ListingReportLine(c, output_name, mode, cd_rom_path));
  }
  reports.seen.Clear();
}

std::string TotalReportLine(const ListingCounts& total, std::uint64_t listings,
                            const ReportMode& mode) {
  return "Total: " + Count(listings, "listing", "listings") + ", " + CommonCounts(total) + ", " +
         NotFoundPart(total, mode) + OtherNamesPart(total) + ", " + RepeatedPart(total) +
         ArchivePart(total, mode);
}

// The mode is made up here with only `archives` on, because ArchivePart returns nothing without
// it.
std::string DirectoryReportLine(const ListingCounts& counts, std::string_view output_name) {
  return std::string(output_name) + ": " + Count(counts.entries, "entry", "entries") +
         ArchivePart(counts, ReportMode{.archives = true});
}

void FinishBatchReport(ListingReports& reports, const ReportMode& mode) {
  // Works on a copy, so reports.totalMode keeps only what the listings themselves added. Merging
  // in `mode` gives the total the right wording even when no listing was finished.
  ReportMode total = reports.totalMode;
  total.lookedUp = total.lookedUp || mode.lookedUp;
  total.leftOut = total.leftOut || mode.leftOut;
  total.archives = total.archives || mode.archives;
  std::string line = TotalReportLine(reports.total, reports.listings, total);
  if (reports.sectionsPassedOver > 0)
    line += "; " +
            Count(reports.sectionsPassedOver, "master index section", "master index sections") +
            " passed over, " +
            (reports.sectionsPassedOver == 1 ? "its directory's area made by another line"
                                             : "their directories' areas made by other lines");
  if (reports.lookOnly)
    line += reports.listingsToLookAt == 0
                ? std::string("; nothing to look at in any listing")
                : "; " + Count(reports.listingsToLookAt, "listing", "listings") +
                      " to look at, named above";
  EmitReportLine(reports, line);
}

void EmitReportLine(ListingReports& reports, std::string line) {
  // Names from a disc can hold a sequence that retitles or clears the terminal.
  line = FitReportLine(TerminalText(line));
  // The text is cleaned before it is fitted, so the line breaks are worked out on what is really
  // shown. An unset `emit` tests false, and the line is then kept.
  if (reports.emit)
    reports.emit(line);
  else
    reports.lines.push_back(std::move(line));
}

}  // namespace tarno
