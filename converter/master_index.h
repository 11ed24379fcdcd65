// SPDX-License-Identifier: MIT
#pragma once
// The master index of a CD-ROM: one listing for many directories, in sections that
// each start at a "path:" line. Every section is a directory of the disc; its heading
// is the text line above its "path:" line. Pure functions over the raw lines, and a
// reader that tells, line by line, what each line of such an index is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarno {

// A rule under or between sections: only "-", "=" and blanks, at least one of the two.
bool IsRuleLine(std::string_view line);
// The column heading of an index: the words Name, Size, Date, Description (any letter
// case, any blanks between them).
bool IsColumnHeadingLine(std::string_view line);
// A line of a directory index that names a subdirectory, as DOS's DIR shows one: a
// name in column 1, then "<DIR>" (any letter case), then perhaps a description
// ("BASIC           <DIR>            Basic Beehive files"). No file: never an entry of
// the layouts the switches read, nor a heading.
bool IsSubdirectoryLine(std::string_view cleaned);
// A heading as the area list shows it: the raw line without control codes and without
// the blanks around it.
std::string HeadingText(std::string_view raw);
// True when `text` holds `name` (any letter case) as a word of its own: neither a
// letter nor a digit right before or after it ("compsrcs\games\v.13\perp" holds PERP,
// "Basic Beehive files" BASIC, "Cosmos" not OS).
bool HoldsName(std::string_view text, std::string_view name);
// The path of a section's "path:" line ("path:" in column 1, any letter case), without
// the blanks around it; nothing for any other line.
std::optional<std::string_view> SectionPathOf(std::string_view line);
// The directory of a section: `section_path` ("\dir\sub", leading separator or not)
// below `cd_rom_path` (which ends with "\" or is empty), upper-cased, ending with "\".
std::string SectionDirectory(std::string_view cd_rom_path, std::string_view section_path);

// A date column: month, day and year of digits, separated by "-" or "/" (the year
// of 2 to 4 digits: "01-27-94", "03/04/93", "12/15/2010").
bool IsDateWord(std::string_view word);
// A cleaned entry line of the index layout: name, size, date, then perhaps a description.
bool HasSizeAndDate(std::string_view cleaned);
// The description of such a line from the text after its name: what follows the size
// and the date, empty when nothing does.
std::string_view IndexEntryDescription(std::string_view after_name);

// What a line of a master index is.
enum class IndexLine {
  kSection,       // a "path:" line: a new section starts
  kEntry,         // name, size, date (and a description) in column 1
  kContinuation,  // an indented line after an entry of the section
  kSubdirectory,  // a "<DIR>" line in column 1
  kPassedOver,    // blank lines, rules, the column heading, headings and other text
};

// Reads a master index line by line and keeps the section in hand.
class IndexSectionReader {
 public:
  // The next raw line, as read from the listing (before cleaning).
  IndexLine Read(std::string_view raw);
  // The section in hand (after a kSection line): its path and its heading, the last
  // text line above its "path:" line that is neither a rule nor an entry (empty
  // when there is none).
  bool InSection() const { return inSection_; }
  const std::string& Path() const { return path_; }
  const std::string& Heading() const { return heading_; }
  // The last line read, cleaned as a listing line is (for an entry or a continuation).
  const std::string& Cleaned() const { return cleaned_; }
  // The last line read was text in column 1, passed over: the heading of the section
  // that starts next, if a "path:" line follows before any entry.
  bool HeadingCandidate() const { return headingCandidate_; }
  // Sections started so far.
  std::uint64_t Sections() const { return sections_; }

 private:
  bool inSection_ = false;
  bool entrySeen_ = false;          // an entry since the last "path:" line (or the start)
  bool afterSubdirectory_ = false;  // the last line in column 1 was a "<DIR>" line
  bool headingCandidate_ = false;
  std::string path_;
  std::string heading_;
  std::string lastText_;  // the heading for a section that starts next
  std::string cleaned_;
  std::uint64_t sections_ = 0;
};

}  // namespace tarno
