// SPDX-License-Identifier: MIT
#pragma once
// TARNODIR's one program-wide state record and the program object that owns it with
// the console, and the names of the converter's own files. Every field starts zero,
// false or empty; StartConverter sets the rest.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/dos/archive_description.h"
#include "common/dos/dos_drives.h"
#include "common/dos/replacement_file.h"
#include "common/dos/text_file.h"
#include "common/system/program_halt.h"
#include "common/text/bounded_text.h"
#include "converter/area_export.h"
#include "converter/cd_rom_lookup.h"
#include "converter/listing_report.h"
#include "converter/source_line.h"

namespace tarno {

// The converter's own files, all in the current directory.
constexpr const char* kHeaderTemplateName = "TARNOHDR.DAT";      // the header template
constexpr const char* kBatchConfigurationName = "TARNODIR.CFG";  // read by the batch run
constexpr const char* kAreaListName = "TARNODIR.FAR";            // written by the batch run
// What the disc walk writes when TARNODIR.CFG exists already.
constexpr const char* kNewBatchConfigurationName = "TARNODIR.NEW";

// The four conversion switches of the program run, plus quick (no pause per entry).
struct ConversionOptions {
  bool titleCase = false;
  bool lookUpOnCdRom = false;
  bool commentContinuation = true;
  bool copyAreaComments = false;
  bool quick = false;
  bool filesBbsLayout = false;       // /F: name and description only; implies lookUpOnCdRom
  bool leaveOutMissing = false;      // /X: entries whose file is not on the CD-ROM are left out
  bool archiveDescriptions = false;  // /Z: descriptions from inside the archives (FILE_ID.DIZ)
};

// The directories of a batch run's areas, for the master indexes (/I): each listing
// line's CD-ROM path with its line number (read ahead at the first index), and the
// directories that have their area, with its output listing.
struct AreaDirectories {
  bool linesRead = false;
  std::multimap<std::string, std::uint64_t> linePaths;
  std::map<std::string, std::string> made;
};

// What the output writer holds back between source lines.
struct DescriptionState {
  bool pending = false;
  BoundedText pendingText{255};
  bool entryLineOpen = false;
  bool splitDone = false;
  std::string joined;  // working copy of held text plus the next piece (reused)
};

struct ConverterState {
  BoundedText inputLine{255};
  char displayKind = 'C';
  TextFile headerTemplate;
  bool headerTemplatePresent = false;
  TextFile sourceListing;
  TextFile outputListing;
  bool directoryMode = false;
  bool batchMode = false;
  bool quitRequested = false;
  bool anotherListing = false;
  bool followOnRun = false;
  bool describeArea = false;
  bool discWalkMode = false;  // /S: write a batch configuration for a whole CD-ROM
  std::int16_t ioErrorCode = 0;
  std::int16_t skipCount = 0;
  std::string areaDescription;   // always 21 characters
  std::string descriptionLine1;  // always 56 characters
  std::string descriptionLine2;  // always 56 characters
  BoundedText sourceLine{255};
  BoundedText continuationPrefix{255};
  std::int16_t spinnerPhase = 0;

  ConversionOptions options;
  DescriptionState descriptionState;
  ListingEntry entry;
  bool firstEntryShown = false;

  BoundedText sourceListingName{255};
  BoundedText outputListingName{255};
  BoundedText cdRomPath{255};

  // Batch run.
  std::int16_t areaNumber = 0;
  std::int16_t firstAreaNumber = 0;  // areaNumber as the keyword section left it
  // The area that took 32767, the last number, is made: the areas after it get none, and
  // the run counts them to refuse itself at the end.
  bool areaNumbersSpent = false;
  std::uint64_t unnumberedAreas = 0;
  BoundedText maskHead{255};
  BoundedText maskTail{255};
  BoundedText areaTitle{255};
  TextFile batchConfiguration;  // TARNODIR.CFG
  TextFile areaList;            // TARNODIR.FAR
  AreaDirectories areaDirectories;

  // Outputs are written under a temporary name and take theirs only when complete; a
  // batch's outputs wait in `outputs` until all are written, then go in place together.
  Replacement outputReplacement;
  Replacement areaListReplacement;
  ReplacementSet outputs;
  // Lines for standard error, written once the terminal is given back.
  std::vector<std::string> errorLines;
  ListingReports reports;   // one line per converted listing
  CdRomLookUp cdRomLookUp;  // the CD-ROM directory of the pass, read once
  AreaExport areaExport;    // /E: what each area wrote, for IMPORT
};

// The program object: the state and the console it draws on (the console brings the clock).
struct Converter {
  explicit Converter(Console& c) : console(c) {}
  DosDrives drives;  // the drive table and its caches, in use while the program lives
  DosDrivesScope drivesScope{drives};
  ConverterState state;
  Console& console;
  // The process the archives (/Z) are read in, under its own memory ceiling.
  ArchiveReader archiveReader;
  // Standard output is not a terminal: nothing is seen until the final screen, so the
  // per-entry pause and progress drawing are left out.
  bool headless = false;
};

}  // namespace tarno
