// SPDX-License-Identifier: MIT
#pragma once
// The lines of the export that BBS packages import (/E): FILES.BBS in the
// counter-and-bar form and FILEBONE.NA area lines.
//
// FILES.BBS, one entry per file:
//   the name filled with blanks to 12 (a longer name whole), two blanks, "[0]" (a
//   download counter), two blanks, the first line of the description;
//   every further line: 31 blanks, "| ", the line.
// Synchronet's addfiles.js, ENiGMA's FILES.BBS reader, Maximus's FB and Mystic's mutil
// (told the columns) all take this form with its further lines; no size and no date
// is written (each package takes them from the file), so no year has to fit a
// two-digit field.

#include <string>
#include <string_view>
#include <vector>

namespace tarno {

// The name column, and where the first description line starts for names that fit it.
inline constexpr std::size_t kFilesBbsNameWidth = 12;
inline constexpr std::size_t kFilesBbsDescriptionOffset = 19;  // 0-based
// A further line: this many blanks, then the bar and a blank.
inline constexpr std::size_t kFilesBbsBarIndent = 31;

// Appends one entry, CR LF after each line. `lines` may be empty (a file without a
// description: the line ends after the counter).
void AppendFilesBbsEntry(std::string_view name, const std::vector<std::string>& lines,
                         std::string& out);

// "Area <field> 0 ! <title>", CR LF.
void AppendFileboneLine(std::string_view field, std::string_view title, std::string& out);

// The area tag ENiGMA makes of a title on import (lodash's snakeCase of the title with
// the characters that file names cannot hold taken out): lower-case words of letters
// or of digits, joined by "_".
std::string EnigmaAreaTag(std::string_view title);

}  // namespace tarno
