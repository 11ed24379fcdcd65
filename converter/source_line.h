// SPDX-License-Identifier: MIT
#pragma once
// One line of a CD-ROM's file listing: cleaning, classification, and the cuts into
// name, size, date and description. Pure functions over texts and ListingEntry.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/bounded_text.h"
#include "common/text/listing_line.h"

namespace tarno {

// The working fields of the source line being converted.
struct ListingEntry {
  BoundedText name{12};     // exactly 12 after PadName
  BoundedText rawName{12};  // upper-cased, before filling
  BoundedText size{8};      // exactly 8 after AlignSize
  BoundedText date{8};
  BoundedText description{255};
  BoundedText sizeColumn{9};
  BoundedText dateColumn{9};
};

enum class LineClass { kIgnored, kContinuation, kEntry };

// Fixed widths of the entry fields.
constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kSizeWidth = 8;
constexpr std::size_t kDateWidth = 8;

// Drops every character below 32 or above 126 and every "|", then merges runs of
// spaces into one and drops a space at the end (the cleaning of every listing line,
// CleanListingLine).
std::string CleanSourceLine(std::string_view line);
// The same into a buffer the caller keeps (no allocation once it has grown).
void CleanSourceLine(std::string_view line, std::string& out);

// Classifies a cleaned line; for a continuation line `text` gets its text (the line
// without its leading space).
LineClass ClassifyLine(std::string_view cleaned, std::string* text = nullptr);
// The same, with the continuation text as a view into `cleaned`.
LineClass ClassifyLine(std::string_view cleaned, std::string_view& text);

// Sets entry.name and entry.rawName; returns the text after the name (leading spaces kept).
std::string CutEntryName(std::string_view line, ListingEntry& entry);
// The same, returning a view into `line`.
std::string_view CutEntryNameView(std::string_view line, ListingEntry& entry);

std::string PadName(std::string_view name);
// Whether the text's first word (up to its first space) is a size column as listings
// write it: digits, perhaps with thousands commas.
bool LooksLikeSize(std::string_view text);
std::string AlignSize(std::string_view size);

// Sets size, date, description, sizeColumn and dateColumn from the text after the name
// (without leading spaces).
void CutSizeAndDate(std::string_view rest, ListingEntry& entry);
// Sets entry.size from a size text through AlignSize, and both screen columns.
void SetSizeAndDate(std::string_view size, std::string_view date, ListingEntry& entry);
// "MM-DD-YY" from a packed DOS time stamp.
std::string DosDateText(std::uint32_t dos_time);
// Size (decimal bytes through AlignSize) and date of `entry` from a file's directory
// entry and time stamp, with both screen columns.
void SetFileSizeAndDate(std::uint64_t bytes, std::uint32_t dos_time, ListingEntry& entry);

std::string TitleCase(std::string_view text);
void TitleCaseInPlace(std::string& text);

}  // namespace tarno
