// SPDX-License-Identifier: MIT
#pragma once
// The area tag that ENiGMA's "oputil.js fb import-areas" makes of an area line's title:
// the tag its "fb scan" then takes, which README.TXT names, and which two areas of one
// export must not share (ENiGMA skips an area whose tag it already has).
//
// ENiGMA reads FILEBONE.NA as UTF-8, trims the title, takes out what a file name
// cannot hold (/ ? < > \ : * | ", control characters; a title that is a device name
// such as CON, or only dots, gives nothing; dots and blanks at its end), and makes a
// snake-case tag of the rest: its words lower-cased and joined by "_". A word is a run
// of small letters (after at most one capital), of capitals, of digits, or an ordinal
// ("2nd", "4TH"); a letter of another script, and the replacement character that a
// code page 437 letter becomes when read as UTF-8, counts as a small letter; accented
// Latin-1 letters lose their accents; apostrophes are dropped.

#include <string>
#include <string_view>

namespace tarno {

// The tag, as UTF-8 bytes (empty when the title gives none: ENiGMA skips such an area).
std::string EnigmaAreaTag(std::string_view title);

}  // namespace tarno
