// SPDX-License-Identifier: MIT
#include "converter/archive_descriptions.h"

#include <utility>

#include "common/dos/archive_description.h"
#include "common/text/code_page_437.h"
#include "converter/output_lines.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// A date column as listings write it: digits with "-", "/" or "." between them.
bool LooksLikeDate(std::string_view word) {
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '-' && c != '/' && c != '.')
      return false;
  }
  // Separators alone, as in "--", make no date, so such a word counts as description text.
  return digit;
}

}  // namespace

bool LacksDescription(std::string_view after_name) {
  int words = 0;
  while (!after_name.empty()) {
    const std::size_t start = after_name.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    after_name.remove_prefix(start);
    const std::size_t end = after_name.find(' ');
    const std::string_view word = after_name.substr(0, end);
    after_name.remove_prefix(word.size());
    // The size column comes first, the date after it.
    const bool column = (words == 0 && LooksLikeSize(word)) || LooksLikeDate(word);
    // The text "12345 01-02-95" brings words to 2 and the function returns true. A third column,
    // or one word of another shape, ends the loop with false.
    if (!column || ++words > 2) return false;
  }
  return true;
}

std::vector<std::string> TakeArchiveDescription(Converter& converter, std::string_view dos_path,
                                                ListingCounts& counts, std::string* member) {
  const Console& console = converter.console;
  // The reader gets the console's stop test as a callback, so a stop can end a long read.
  ArchiveDescription found =
      converter.archiveReader.Read(dos_path, [&console] { return console.StopRequested(); });
  if (found.reading == ArchiveReading::kNotRead) {
    ++counts.archivesNotRead;
    // Each named with the reason, as far as a run names them; the others are counted.
    ListingReports& reports = converter.state.reports;
    // An unread archive is either named here or counted as not named, and archivesNotRead counts
    // it in both cases. It then leaves through the empty return below.
    if (reports.archivesNamed < kMostArchivesNamed) {
      ++reports.archivesNamed;
      EmitReportLine(reports, Cp437ToUtf8(dos_path) + ": archive not read, " +
                                  ArchiveProblemText(found, ArchiveFormatOf(dos_path)));
    } else {
      ++counts.archivesNotNamed;
    }
  }
  if (found.reading != ArchiveReading::kDescription) return {};
  std::vector<std::string> lines = DescriptionLines(found.text);
  if (!lines.empty()) ++counts.fromArchives;
  // The text is moved out last, after DescriptionLines has used it. A member that gives no lines
  // leaves *member untouched, so the export does not take it for a description.
  if (member != nullptr && !lines.empty()) *member = std::move(found.text);
  return lines;
}

void WriteArchiveDescription(ConverterState& state, std::vector<std::string>& lines) {
  for (std::string& line : lines) {
    if (state.options.titleCase) TitleCaseInPlace(line);
    WriteDescription(state, line);
  }
}

}  // namespace tarno
