// SPDX-License-Identifier: MIT
#pragma once
// The text of a description as a BBS file area shows it: the colour and cursor codes
// of an ANSI description (ESC "[1;33m") leave whole, not only their escape byte, and a
// tab stands for one blank (a tab that is deleted runs two words together:
// "Name:WinZip"). A FILE_ID.DIZ is art as often as text; both forms below keep its
// letters, and the export form keeps its code page 437 characters too.

#include <string>
#include <string_view>

namespace tarno {

// Without its escape sequences, each tab a blank; every other byte stays. A sequence
// is ESC "[" with its parameter and intermediate bytes and its final byte (a cursor
// move, a colour), or ESC with one more byte; an ESC that ends the text goes alone.
void WithoutEscapeSequences(std::string_view text, std::string& out);

// A line for the export: escape sequences whole, tabs as blanks, the other control
// characters (below 32, and 127) dropped, code page 437 characters (128 to 255)
// kept, blanks at the end dropped. With `listing_rules` it also reads as a listing
// line reads: every "|" dropped and runs of blanks merged into one (a listing's
// columns are not its text); without, the line keeps its blanks (art, indents).
void ExportLine(std::string_view text, bool listing_rules, std::string& out);

}  // namespace tarno
