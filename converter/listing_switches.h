// SPDX-License-Identifier: MIT
#pragma once
// Switches written on a listing line of TARNODIR.CFG, after its CD-ROM path or after
// the closing quote of its title: "E:\00-INDEX.TXT E:\ "The CP/M disc" /I /X". They
// add to the command line's switches for that listing only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarno {

// The switches a listing line may carry, each on when the line names it.
struct ListingSwitches {
  bool titleCase = false;            // /T
  bool lookUpOnCdRom = false;        // /L
  bool plainContinuation = false;    // /P
  bool filesBbsLayout = false;       // /F
  bool leaveOutMissing = false;      // /X
  bool masterIndex = false;          // /I
  bool archiveDescriptions = false;  // /Z

  bool Any() const {
    return titleCase || lookUpOnCdRom || plainContinuation || filesBbsLayout || leaveOutMissing ||
           masterIndex || archiveDescriptions;
  }
};

// A listing line with its trailing switch words taken off.
struct SwitchedLine {
  // The line without them and without the blanks before them: with a title, up to
  // and including its closing quote.
  std::string line;
  ListingSwitches switches;
  // Words of the switch form that a listing line does not take ("/Q"), in the order
  // of the line, upper-cased; they are ignored.
  std::vector<std::string> ignored;
};

// True for a word of the form /c or -c (one character after the mark).
bool IsSwitchWord(std::string_view word);
// Takes the switch words off the end of a trimmed listing line. They count only after
// the CD-ROM path (a line of source and path, then the words) or after the closing
// quote of the title; a line without such words comes back as it was, so a line whose
// second word is "/F" still names the CD-ROM path "/F".
SwitchedLine SplitListingSwitches(std::string_view line);
// The warning for the ignored words of the listing line at `line_number` of `file`.
std::string IgnoredSwitchesWarning(std::string_view file, std::uint64_t line_number,
                                   const std::vector<std::string>& ignored);

}  // namespace tarno
