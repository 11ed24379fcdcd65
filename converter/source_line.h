#pragma once
// One line of a CD-ROM's file listing: cleaning, classification, and the cuts into
// name, size, date and description. Pure functions over texts and ListingEntry.

#include <string>
#include <string_view>

#include "converter/converter_state.h"

namespace tarno {

enum class LineClass { kIgnored, kContinuation, kEntry };

std::string CleanSourceLine(std::string_view line);
// Classifies a cleaned line; for a continuation line `text` gets its text (the line
// without its leading space).
LineClass ClassifyLine(std::string_view cleaned, std::string* text = nullptr);
// Sets entry.name and entry.rawName; returns the text after the name (leading spaces kept).
std::string CutEntryName(std::string_view line, ListingEntry& entry);
std::string PadName(std::string_view name);
std::string AlignSize(std::string_view size);
// Sets size, date, description, sizeColumn and dateColumn from the text after the name
// (without leading spaces).
void CutSizeAndDate(std::string_view rest, ListingEntry& entry);
std::string TitleCase(std::string_view text);

}  // namespace tarno
