// SPDX-License-Identifier: MIT
#pragma once
// Expected bytes of output listings, built from the line formats, for the converter's
// tests: CR LF lines, the start of an entry line, the drawn header box.

#include <string>
#include <vector>

#include "converter/source_line.h"

namespace tarno::test {

inline std::string Repeat(char c, int n) { return std::string(std::size_t(n), c); }

// Each text followed by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// The start of an entry line (path to the second name), from the field functions.
inline std::string EntryStart(const std::string& path, const std::string& name,
                              const std::string& size, const std::string& date) {
  return path + PadName(name) + "  " + AlignSize(size) + " " + date + " " + PadName(name);
}

// The drawn header block of 8 lines, its fields as given (21, 56 and 56 characters).
inline std::string HeaderBox(const std::string& area, const std::string& line1,
                             const std::string& line2) {
  return Lines({
      ";" + Repeat(' ', 49) + "\xDA" + Repeat('\xC4', 23) + "\xBF",
      ";\xC9" + Repeat('\xCD', 48) + "\xB5 " + area + " \xB3",
      ";\xBA" + Repeat(' ', 48) + "\xC0" + Repeat('\xC4', 11) + "\xD2" + Repeat('\xC4', 11) +
          "\xD9",
      ";\xBA  " + line1 + "  \xBA",
      ";\xBA  " + line2 + "  \xBA",
      ";\xBA" + Repeat(' ', 60) + "\xBA",
      ";\xC8" + Repeat('\xCD', 60) + "\xBC",
      ";",
  });
}
inline std::string BlankHeaderBox() {
  return HeaderBox(Repeat(' ', 21), Repeat(' ', 56), Repeat(' ', 56));
}

// A CD-ROM listing of two files, the first with a long description that goes on in a
// continuation line, and what it becomes with the CD-ROM path D:\UTIL\.
inline const std::string kWorkedSource =
    "PKZ204G.EXE 202,574 02-01-93 The latest version of the well known archiving utility "
    "with many new options\r\n"
    "  and full documentation.\r\n"
    "README.TXT 1,024 01-15-95 Read this first\r\n";
inline const std::string kWorkedOutput = Lines({
    "D:\\UTIL\\PKZ204G.EXE     202574 02-01-93 PKZ204G.EXE  The latest version of the well known",
    ";" + Repeat(' ', 32) + "archiving utility with many new options and",
    ";" + Repeat(' ', 32) + "full documentation.",
    "D:\\UTIL\\README.TXT        1024 01-15-95 README.TXT   Read this first",
});

}  // namespace tarno::test
