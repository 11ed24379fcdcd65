// SPDX-License-Identifier: MIT
#include "converter/usage_text.h"

namespace tarno {

// Returns the complete help screen as one string, with every line break already in it, the last
// line's included, so a caller can write it out as it stands. It takes no argument and reads no
// state, so each call builds the same text anew. Nothing ties the wording to the code that acts on
// the switches, file names or exit codes: a change to one of those has to be repeated here by
// hand.
std::string ConverterUsageText() {
  // The pieces are adjacent literals that the language joins into one, so no comma may stand
  // between them, and a piece without its own \n would run into the next line. Quotes and
  // backslashes are escaped: D:\\UTIL\\FILES.BBS prints with single backslashes. Some lines lean
  // on others: the /F /X example promises sizes and dates without naming /L because the /F line
  // says it implies /L, so the two must change together.
  return "Usage: tarnodir [switches]\n"
         "Turns a CD-ROM's file listing into a BBS file-area listing. Without switches it\n"
         "asks on its screen for the source listing, the output listing and the CD-ROM\n"
         "files path, converts, and asks \"More DIR Files? Y/N\" until you answer N.\n"
         "\n"
         "Switches (\"-\" may stand for \"/\"; only the first five parameters count):\n"
         "  /D  directory run: list the ordinary files of a real directory instead\n"
         "  /B  batch run: convert every listing named in TARNODIR.CFG, no questions\n"
         "  /T  title-case the descriptions (\"The Best Of a Game\")\n"
         "  /L  take each file's size and date from the file on the CD-ROM\n"
         "  /P  plain \"!>\" continuation lines instead of \";\" comment lines\n"
         "  /R  batch run: copy \">\" remark lines into the area list TARNODIR.FAR\n"
         "  /Q  quick: no pause after each entry\n"
         "  /F  FILES.BBS layout: name and description only; implies /L\n"
         "  /X  leave out entries whose file is not on the CD-ROM (headings, banners)\n"
         "  /S  walk a whole CD-ROM and write a batch configuration for /B\n"
         "  /?, /H, --help   this text;   --version   the version\n"
         "\n"
         "Examples:\n"
         "  tarnodir /F /X     a FILES.BBS listing, sizes and dates from the CD-ROM\n"
         "  tarnodir /L /X     a listing with sizes, checked against the CD-ROM\n"
         "  tarnodir /S        asks for a CD-ROM path, e.g. D:\\, and writes TARNODIR.CFG\n"
         "  tarnodir /B /F /X /Q   then converts every listing of that disc\n"
         "A line per listing reports entries, continuation lines, lines passed over,\n"
         "entries not found on the CD-ROM and repeated names.\n"
         "\n"
         "Files, in the current directory:\n"
         "  TARNOHDR.DAT  optional header template: its first 8 lines head every listing;\n"
         "                without it you are asked for an area description and a box is drawn\n"
         "  TARNODIR.CFG  the batch configuration (read by /B; /S writes it, or\n"
         "                TARNODIR.NEW when it exists)\n"
         "  TARNODIR.FAR  the area list (written by /B, one line per converted listing)\n"
         "\n"
         "Drives: DOS paths such as D:\\UTIL\\FILES.BBS name host files through the\n"
         "environment, e.g. TARNO_DRIVE_D=/mnt/cdrom (one variable TARNO_DRIVE_<L> per\n"
         "drive letter). Paths without a drive are relative to the current directory.\n"
         "\n"
         "Exit code: 0 when done, the DOS error number after a fatal file error\n"
         "(2 file not found, 3 path not found, 5 access denied), 1 when the input ended\n"
         "or a stop signal came at a question.\n";
}

}  // namespace tarno
