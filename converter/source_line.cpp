// SPDX-License-Identifier: MIT
#include "converter/source_line.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/dos/dos_time.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/listing_line.h"

namespace tarno {

void CleanSourceLine(std::string_view line, std::string& out) { CleanListingLine(line, out); }

std::string CleanSourceLine(std::string_view line) { return CleanListingLine(line); }

bool LooksLikeSize(std::string_view word) {
  bool digit = false;
  for (char c : word) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ',')
      return false;
  }
  return digit;
}

LineClass ClassifyLine(std::string_view cleaned, std::string_view& text) {
  text = {};
  if (cleaned.find(' ') == std::string_view::npos) return LineClass::kIgnored;  // empty too
  if (cleaned.front() == ' ') {
    if (cleaned.size() == 1) return LineClass::kIgnored;
    text = cleaned.substr(1);
    return LineClass::kContinuation;
  }
  return LineClass::kEntry;
}

LineClass ClassifyLine(std::string_view cleaned, std::string* text) {
  std::string_view view;
  const LineClass kind = ClassifyLine(cleaned, view);
  if (text != nullptr) text->assign(view);
  return kind;
}

namespace {

// The name (at most 12 characters) upper-cased into both name fields, filled with spaces
// to 12 and stored whole; the raw name's length cuts it.
void StoreName(std::string_view name, ListingEntry& entry) {
  char field[kNameWidth];
  std::memset(field, ' ', kNameWidth);
  const std::size_t length = name.copy(field, kNameWidth);
  for (char& c : field) c = UpperAscii(c);
  std::memcpy(entry.rawName.Storage(), field, kNameWidth);
  entry.rawName.SetLength(length);
  std::memcpy(entry.name.Storage(), field, kNameWidth);
  entry.name.SetLength(kNameWidth);
}

}  // namespace

std::string_view CutEntryNameView(std::string_view line, ListingEntry& entry) {
  const std::size_t space = line.find(' ');  // 0-based: position p - 1
  std::string_view name;
  std::string_view rest;
  if (space >= kNameWidth) {  // no space at all (npos) counts as one past the name
    // A name of 12 or more characters: the 13th character on (a separating space
    // included) stays at the head of the rest.
    name = line.substr(0, kNameWidth);
    rest = line.size() > kNameWidth ? line.substr(kNameWidth) : std::string_view{};
  } else {
    name = line.substr(0, space);
    rest = line.substr(space + 1);
  }
  StoreName(name, entry);
  return rest;
}

std::string CutEntryName(std::string_view line, ListingEntry& entry) {
  return std::string(CutEntryNameView(line, entry));
}

std::string PadName(std::string_view name) { return FixedField(name, kNameWidth); }

namespace {

// The size field into `field`, exactly 8 characters (AlignSize): the last 8 characters
// that are not commas, after spaces.
void AlignSizeInto(std::string_view size, char* field) {
  std::memset(field, ' ', kSizeWidth);
  std::size_t kept = 0;
  // Only the last 8 characters without commas can be kept; walk from the end.
  for (std::size_t i = size.size(); i > 0 && kept < kSizeWidth; --i) {
    const char c = size[i - 1];
    if (c == ',') continue;
    field[kSizeWidth - 1 - kept] = c;
    ++kept;
  }
}

}  // namespace

std::string AlignSize(std::string_view size) {
  char field[kSizeWidth];
  AlignSizeInto(size, field);
  return std::string(field, kSizeWidth);
}

// Every field is stored whole, as wide as its storage takes (each holds 255 characters
// whatever its length): copies of fixed sizes, the lengths set after.
void SetSizeAndDate(std::string_view size, std::string_view date, ListingEntry& entry) {
  char* const size_field = entry.size.Storage();
  AlignSizeInto(size, size_field);
  entry.size.SetLength(kSizeWidth);
  char* const size_column = entry.sizeColumn.Storage();
  size_column[0] = ' ';
  std::memcpy(size_column + 1, size_field, kSizeWidth);
  entry.sizeColumn.SetLength(1 + kSizeWidth);
  const std::size_t date_length = date.copy(entry.date.Storage(), kDateWidth);
  entry.date.SetLength(date_length);
  char* const date_column = entry.dateColumn.Storage();
  date_column[0] = ' ';
  std::memcpy(date_column + 1, entry.date.Data(), kDateWidth);
  entry.dateColumn.SetLength(1 + date_length);
}

namespace {

// "MM-DD-YY" of a packed DOS time stamp into `text`.
void DosDateInto(std::uint32_t dos_time, char (&text)[kDateWidth]) {
  const DosDateTime when = UnpackDosTime(dos_time);
  auto two = [](char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10 % 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  two(text, when.month);
  text[2] = '-';
  two(text + 3, when.day);
  text[5] = '-';
  two(text + 6, when.year % 100);
}

}  // namespace

std::string DosDateText(std::uint32_t dos_time) {
  char text[kDateWidth];
  DosDateInto(dos_time, text);
  return std::string(text, kDateWidth);
}

void SetFileSizeAndDate(std::uint64_t bytes, std::uint32_t dos_time, ListingEntry& entry) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, bytes);
  char date[kDateWidth];
  DosDateInto(dos_time, date);
  SetSizeAndDate(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
                 std::string_view(date, kDateWidth), entry);
}

void CutSizeAndDate(std::string_view rest, ListingEntry& entry) {
  std::string_view r = TrimLeadingBlanks(rest);
  std::string_view size;
  std::size_t space = r.find(' ');
  if (space != std::string_view::npos) {
    size = r.substr(0, space);
    r = TrimLeadingBlanks(r.substr(space + 1));
  }
  // The date is a fixed column of 8 characters, cut by width and never checked; the
  // description starts after the first space whatever the date's real length.
  const std::string_view date = r.substr(0, kDateWidth);
  space = r.find(' ');
  if (space != std::string_view::npos) {
    entry.description = TrimLeadingBlanks(r.substr(space + 1));
  } else {
    entry.description = r;
  }
  SetSizeAndDate(size, date, entry);
}

void TitleCaseInPlace(std::string& text) {
  const std::size_t length = text.size();
  for (char& c : text) c = LowerAscii(c);
  if (length == 0) return;
  text[0] = UpperAscii(text[0]);
  // A word after a space is capitalised unless it is one letter long; positions past
  // the end count as spaces, so a single letter at the end stays small too.
  for (std::size_t i = 0; i + 2 < length; ++i) {
    if (text[i] == ' ' && text[i + 2] != ' ') text[i + 1] = UpperAscii(text[i + 1]);
  }
}

std::string TitleCase(std::string_view text) {
  std::string out(text);
  TitleCaseInPlace(out);
  return out;
}

}  // namespace tarno
