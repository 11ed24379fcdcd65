// SPDX-License-Identifier: MIT
#pragma once
// The lines of the export that BBS packages import (/E): FILES.BBS in the
// counter-and-bar form and FILEBONE.NA area lines.
//
// FILES.BBS, one entry per file:
//   the name filled with blanks to 12 (a longer name whole), two blanks, "[0]" (a
//   download counter), two blanks, the first line of the description;
//   every further line: 31 blanks, "| ", the line.
// A file without a description has three blanks after the counter: ENiGMA takes this
// form only when one of a file's first ten lines is an entry of it with something
// after the counter, and reads the blanks as no description, as the others do.
// Every line is shorter than the 512 bytes Synchronet reads as one (a name of at most
// 36 bytes, twelve code page 437 letters in UTF-8, and a text of at most 255).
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
// description).
void AppendFilesBbsEntry(std::string_view name, const std::vector<std::string>& lines,
                         std::string& out);

// "Area <field> 0 ! <title>", CR LF.
void AppendFileboneLine(std::string_view field, std::string_view title, std::string& out);

}  // namespace tarno
