// SPDX-License-Identifier: MIT
#pragma once
// The export of a batch run's or a directory run's areas (/E) for the file-area
// importers of today's BBS packages: IMPORT\FILEBONE.NA (one area line each),
// IMPORT\<listing>\FILES.BBS (each file of the area once, by the name the host gives
// it, with its whole description), IMPORT\DIRS.TXT (Synchronet's CD-ROM area list) and
// IMPORT\README.TXT (each package's commands, the paths filled in).
//
// While the listings are converted, each area notes what it wrote: the source lines of
// its entries and their continuation lines, and the member of an archive whose
// description it took. Once the run's outputs are in place, the export reads those
// lines again (code page 437 letters kept, escape sequences whole, tabs as blanks),
// looks every file up on its drive and writes the directory under a temporary name,
// putting it in place whole.

#include <cstdint>
#include <string>
#include <vector>

namespace tarno {

struct Converter;
struct ConverterState;

// How the export's area list names an area's directory.
enum class ExportForm : std::uint8_t {
  kNone,         // no export (no /E)
  kDirectories,  // the host directory of the area's files (Synchronet, ENiGMA)
  kMysticTags,   // the listing's name, a tag under Mystic's own root (/E:MYSTIC)
};

// How the description of an entry line is cut from it.
enum class ExportCut : std::uint8_t {
  kSizeAndDate,    // name, size, date, description
  kAfterName,      // name, description (the FILES.BBS layout, /L)
  kIndex,          // name, size, date of a master index, then perhaps a description
  kDirectoryFile,  // a directory run's file: no line, a description only from inside it
};

struct ExportEntry {
  std::string name;        // the upper-cased name the listing gives (or the file's own)
  std::uint64_t line = 0;  // the entry's line in the source listing
  ExportCut cut = ExportCut::kSizeAndDate;
  std::vector<std::uint64_t> continuations;  // source lines of its continuation text
  std::string member;                        // the archive's description member, when taken
};

struct ExportArea {
  std::string listingName;  // the output listing ("DIR17.LST")
  std::string title;        // as the area list gives it (empty when none)
  std::string cdRomPath;    // the DOS directory of its files ("D:\UTIL\")
  std::string source;       // the source listing (empty for a directory run)
  std::vector<ExportEntry> entries;
};

struct AreaExport {
  ExportForm form = ExportForm::kNone;
  std::vector<ExportArea> areas;
  std::uint64_t line = 0;  // the source line in hand, as the pass takes it
};

// The name of the export directory, in the current directory.
inline constexpr const char* kExportDirectoryName = "IMPORT";

// The switch word after "/E": "" or ":SBBS", ":ENIGMA", ":MAX" give the directory
// form, ":MYSTIC" the tag form; false for another word.
bool ParseExportSwitch(std::string_view word, ExportForm& form);

// Hooks of the conversion: an area begins (batch run, after its listing is created;
// directory run, before its files), an entry or a continuation line is written.
void BeginExportArea(ConverterState& state, std::string title);
void NoteExportEntry(ConverterState& state, ExportCut cut);
void NoteExportContinuation(ConverterState& state);
// The archive member that gave the last entry its description.
std::string* ExportMemberSlot(ConverterState& state);
// A directory run's file, by the name it was found under.
void NoteExportDirectoryFile(ConverterState& state, std::string name);

// Writes IMPORT from the areas noted (nothing without /E), with a report line. A
// failure to write it ends the program with the DOS error number, naming the file.
void WriteAreaExport(Converter& converter);

}  // namespace tarno
