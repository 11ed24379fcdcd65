// SPDX-License-Identifier: MIT
#include "converter/master_index.h"

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// Sorts the lines of a master index into section starts, entries, continuations, subdirectories
// and lines to pass over, and takes the directory, heading and description text out of them.
// IndexSectionReader::Read does the sorting with the line tests above it. It carries the last text
// line, and whether an entry or a subdirectory came before, from one call to the next, so lines
// must be given in the order of the file. SectionDirectory then joins a section's path to the
// CD-ROM path.
constexpr std::string_view kPathMark = "path:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The next blank-separated word of `text` from `at`, moving `at` past it.
std::string_view NextWord(std::string_view text, std::size_t& at) {
  const std::size_t start = text.find_first_not_of(' ', at);
  // At the end of the text `at` stays there and each further call gives an empty word again, so
  // callers can chain calls without checking in between.
  if (start == std::string_view::npos) {
    at = text.size();
    return {};
  }
  std::size_t end = text.find(' ', start);
  if (end == std::string_view::npos) end = text.size();
  at = end;
  return text.substr(start, end - start);
}

// A run of 1 to `most` digits at `at`, moving `at` past it.
bool Digits(std::string_view word, std::size_t& at, std::size_t least, std::size_t most) {
  std::size_t count = 0;
  // Takes the whole run before judging its length, so "123" with `most` 2 fails instead of leaving
  // the 3 behind. `at` has moved even when the answer is false.
  while (at < word.size() && IsDigit(word[at])) {
    ++at;
    ++count;
  }
  return count >= least && count <= most;
}

bool IsAlphanumeric(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string HeadingText(std::string_view raw) {
  std::string text;
  for (char c : raw) {
    // Without the cast, code page bytes from 128 up would be negative where char is signed, and
    // would be dropped as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) text.push_back(c);
  }
  return std::string(TrimBlanks(text));
}

// Finds the name only as a word of its own: CPM is found in "CPM-86" but not in "CPMUTIL". A hit
// inside a longer word does not end the search, so "XCPM CPM" still matches at the second one.
bool HoldsName(std::string_view text, std::string_view name) {
  if (name.empty() || name.size() > text.size()) return false;
  for (std::size_t at = 0; at + name.size() <= text.size(); ++at) {
    if (!EqualsIgnoringAsciiCase(text.substr(at, name.size()), name)) continue;
    const bool starts = at == 0 || !IsAlphanumeric(text[at - 1]);
    const bool ends = at + name.size() == text.size() || !IsAlphanumeric(text[at + name.size()]);
    if (starts && ends) return true;
  }
  return false;
}

bool IsRuleLine(std::string_view line) {
  bool mark = false;
  for (char c : line) {
    if (c == '-' || c == '=')
      mark = true;
    else if (c != ' ')
      return false;
  }
  // A line of blanks alone has no mark and is no rule.
  return mark;
}

bool IsColumnHeadingLine(std::string_view line) {
  static constexpr std::string_view kWords[] = {"NAME", "SIZE", "DATE", "DESCRIPTION"};
  std::size_t at = 0;
  for (std::string_view expected : kWords) {
    if (!EqualsIgnoringAsciiCase(NextWord(line, at), expected)) return false;
  }
  // A fifth word makes it ordinary text.
  return NextWord(line, at).empty();
}

bool IsSubdirectoryLine(std::string_view cleaned) {
  if (cleaned.empty() || cleaned.front() == ' ') return false;
  std::size_t at = 0;
  NextWord(cleaned, at);  // the name
  return EqualsIgnoringAsciiCase(NextWord(cleaned, at), "<DIR>");
}

// No value means that this is no section line, while an empty value is a "path:" with nothing
// after it. That one still starts a section, and SectionDirectory gives it the CD-ROM path itself.
std::optional<std::string_view> SectionPathOf(std::string_view line) {
  if (line.size() < kPathMark.size() ||
      !EqualsIgnoringAsciiCase(line.substr(0, kPathMark.size()), kPathMark))
    return std::nullopt;
  return TrimBlanks(line.substr(kPathMark.size()), " \t");
}

std::string SectionDirectory(std::string_view cd_rom_path, std::string_view section_path) {
  std::string directory(cd_rom_path);
  std::string_view below = section_path;
  while (!below.empty() && (below.front() == '\\' || below.front() == '/')) below.remove_prefix(1);
  while (!below.empty() && (below.back() == '\\' || below.back() == '/')) below.remove_suffix(1);
  if (below.empty()) {
    UpperCaseInPlace(directory);
    return directory;  // the CD-ROM path itself
  }
  // The separator is added only where it is lacking: both "E:" and "E:\" with "/cpm/utils" give
  // "E:\CPM\UTILS\". An empty CD-ROM path gets none, so the result stays relative.
  if (!directory.empty() && directory.back() != '\\') directory.push_back('\\');
  for (char c : below) directory.push_back(c == '/' ? '\\' : c);
  directory.push_back('\\');
  UpperCaseInPlace(directory);
  return directory;
}

// Tests the shape alone, with the same separator twice: 12-31-94 and 12/31/1994 pass, 12-31/94
// does not.
bool IsDateWord(std::string_view word) {
  std::size_t at = 0;
  if (!Digits(word, at, 1, 2)) return false;
  if (at >= word.size() || (word[at] != '-' && word[at] != '/')) return false;
  const char separator = word[at++];
  if (!Digits(word, at, 1, 2)) return false;
  if (at >= word.size() || word[at] != separator) return false;
  ++at;
  return Digits(word, at, 2, 4) && at == word.size();
}

bool HasSizeAndDate(std::string_view cleaned) {
  if (cleaned.empty() || cleaned.front() == ' ') return false;
  std::size_t at = 0;
  NextWord(cleaned, at);  // the name
  // Both calls move `at`, and && runs the left one first, so the second word is tested as the size
  // and the third as the date.
  return LooksLikeSize(NextWord(cleaned, at)) && IsDateWord(NextWord(cleaned, at));
}

// Skips two words without testing them, so the line should have passed HasSizeAndDate before. If
// words are missing the result is empty.
std::string_view IndexEntryDescription(std::string_view after_name) {
  std::size_t at = 0;
  NextWord(after_name, at);  // the size
  NextWord(after_name, at);  // the date
  return TrimLeadingBlanks(after_name.substr(at));
}

IndexLine IndexSectionReader::Read(std::string_view raw) {
  headingCandidate_ = false;
  if (const std::optional<std::string_view> path = SectionPathOf(raw)) {
    afterSubdirectory_ = false;
    inSection_ = true;
    entrySeen_ = false;
    path_ = *path;
    heading_ = std::move(lastText_);
    // A string that was moved from has no certain content, so it is cleared; otherwise this
    // heading could turn up again at the next section.
    lastText_.clear();
    ++sections_;
    return IndexLine::kSection;
  }
  CleanSourceLine(raw, cleaned_);
  // These lines leave the last text as it is, so a heading with a rule under it still reaches its
  // "path:" line.
  if (cleaned_.empty() || IsRuleLine(cleaned_) || IsColumnHeadingLine(cleaned_))
    return IndexLine::kPassedOver;
  if (cleaned_.front() == ' ') {
    // Indented text belongs to the entry above it; before any entry it is a banner.
    if (afterSubdirectory_) return IndexLine::kPassedOver;
    return entrySeen_ && cleaned_.size() > 1 ? IndexLine::kContinuation : IndexLine::kPassedOver;
  }
  afterSubdirectory_ = false;
  if (IsSubdirectoryLine(cleaned_)) {
    // Not a heading of the next section either; indented text after it is its own.
    afterSubdirectory_ = true;
    return IndexLine::kSubdirectory;
  }
  if (HasSizeAndDate(cleaned_)) {
    entrySeen_ = true;
    // Text above an entry is not the heading of the section that follows.
    lastText_.clear();
    return IndexLine::kEntry;
  }
  // Each such line replaces the one before, so of several text lines above a "path:" line only the
  // lowest becomes the heading.
  lastText_ = HeadingText(raw);
  headingCandidate_ = true;
  return IndexLine::kPassedOver;
}

}  // namespace tarno
