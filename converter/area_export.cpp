// SPDX-License-Identifier: MIT
#include "converter/area_export.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/dos/archive_description.h"
#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/host_names.h"
#include "common/dos/host_spelling.h"
#include "common/dos/replacement_directory.h"
#include "common/dos/text_file.h"
#include "common/system/run_time_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"
#include "common/text/description_text.h"
#include "common/text/shown_text.h"
#include "converter/converter_state.h"
#include "converter/enigma_area_tag.h"
#include "converter/file_report.h"
#include "converter/files_bbs_dialect.h"
#include "converter/master_index.h"
#include "converter/source_line.h"

namespace tarno {
namespace {

// Gathers what a conversion run lists, area by area, and at its end writes it as a directory of
// file lists for BBS packages. BeginExportArea opens an area in state.areaExport, and the noting
// functions add to the last area or its last entry, so they must be called in listing order. For a
// listing they keep line numbers instead of text. WriteAreaExport fetches those lines through
// SourceLines, has EntryLines cut the descriptions, builds the lists in memory, and only then
// writes them into a directory replacement that it commits last.
constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kLongestLine = 255;

// The lines a member of an archive holds, as the export carries them: up to its first
// Ctrl-Z, the lines that the listing shows of it (at most 30) with the blank and art
// lines among them (at most 30 of those), so the text is the listing's.
std::vector<std::string> MemberLines(std::string_view text) {
  if (const std::size_t end = text.find(kCtrlZ); end != std::string_view::npos)
    text = text.substr(0, end);
  std::vector<std::string> lines;
  std::string cleaned, plain, shown;
  std::size_t shown_lines = 0, other_lines = 0;
  while (!text.empty() && shown_lines < kDescriptionLines) {
    const std::size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos) {
      text = {};
    } else {
      // CR LF ends one line, and a lone CR or LF ends one too. Without the pair test, "A\r\nB"
      // would give an empty line between A and B.
      const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      text.remove_prefix(end + (pair ? 2 : 1));
    }
    // Only the exported copy is cut to 255 bytes. The test below gets the whole line, since it
    // decides whether the listing shows it.
    ExportLine(line.substr(0, kLongestLine), false, cleaned);
    // Shown lines count toward the limit that ends the loop. Blank and art lines past their own
    // limit are dropped, but the loop goes on, as shown lines may still follow them.
    if (!ShownDescriptionLine(line, plain, shown).empty())
      ++shown_lines;
    else if (++other_lines > kDescriptionLines)
      continue;
    lines.push_back(cleaned);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // Blank lines go from both ends and stay in the middle. If all were blank, the loop above has
  // emptied the vector, first stays 0 and the erase removes nothing.
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
  return lines;
}

// The raw lines of the source listings that the areas' entries came from, each
// listing read once.
class SourceLines {
 public:
  // Every Want has to come before Read. The set drops repeated numbers and keeps them sorted,
  // which Read uses to find the last line it needs.
  void Want(const std::string& source, std::uint64_t line) { wanted_[source].insert(line); }
  void Read() {
    for (const auto& [source, lines] : wanted_) {
      TextFile file;
      // A listing that cannot be opened ends the export. WriteAreaExport calls Read before it
      // begins the directory replacement, so there is nothing to discard at that point.
      if (const int error = file.OpenRead(source); error != 0)
        throw RunTimeError(error, "reading " + source);
      std::map<std::uint64_t, std::string>& kept = lines_[source];
      const std::uint64_t last = lines.empty() ? 0 : *lines.rbegin();
      std::string line;
      // A line is stored under the value of LinesRead after it was read, so the numbers noted in
      // the entries must follow the same count.
      while (file.LinesRead() < last && file.ReadLine(line))
        if (lines.count(file.LinesRead()) != 0) kept.emplace(file.LinesRead(), line);
      file.Close();
    }
  }
  // A source or line that was not read gives an empty view, which EntryLines treats as a line
  // without text. The view points into lines_, so it must not outlive this object.
  std::string_view Line(const std::string& source, std::uint64_t line) const {
    const auto file = lines_.find(source);
    if (file == lines_.end()) return {};
    const auto found = file->second.find(line);
    return found == file->second.end() ? std::string_view() : std::string_view(found->second);
  }

 private:
  std::map<std::string, std::set<std::uint64_t>> wanted_;
  std::map<std::string, std::map<std::uint64_t, std::string>> lines_;
};

// The description lines of one entry.
std::vector<std::string> EntryLines(const ExportArea& area, const ExportEntry& entry,
                                    const SourceLines& sources) {
  // The archive member's bytes come before the listing line, because the member is filled when the
  // description was taken from inside the archive.
  if (!entry.member.empty()) return MemberLines(entry.member);
  std::vector<std::string> lines;
  // A file found by a directory run has no listing line to go back to, so without a member it has
  // no description.
  if (entry.cut == ExportCut::kDirectoryFile) return lines;
  std::string cleaned;
  ExportLine(sources.Line(area.source, entry.line), true, cleaned);
  ListingEntry fields;
  const std::string_view after_name = CutEntryNameView(cleaned, fields);
  // Holds its own copy of the text, because the loop over the continuation lines fills cleaned
  // again.
  std::string first;
  // The cut noted with the entry tells how its line is laid out. An index line has its own parser,
  // kAfterName takes all that follows the name, and the default form first cuts the size and date
  // columns off.
  switch (entry.cut) {
    case ExportCut::kIndex: first = IndexEntryDescription(after_name); break;
    case ExportCut::kAfterName: first = TrimLeadingBlanks(after_name); break;
    default: {
      const std::string_view rest = TrimLeadingBlanks(after_name);
      if (!rest.empty()) {
        CutSizeAndDate(rest, fields);
        first = fields.description.View();
      }
      break;
    }
  }
  // Empty texts are left out here and in the loop below, so an entry without a description gives
  // an empty vector. WriteAreaExport relies on that to count files with none.
  if (!first.empty()) lines.push_back(first);
  for (const std::uint64_t line : entry.continuations) {
    ExportLine(sources.Line(area.source, line), true, cleaned);
    const std::string_view text = TrimLeadingBlanks(cleaned);
    if (!text.empty()) lines.emplace_back(text);
  }
  return lines;
}

// Where an entry goes in its FILES.BBS: first the names that do not start with a
// letter, a digit or "_" (Synchronet reads no entry there, so it would take their
// further lines as the entry's before them), then the names of at most 12 characters,
// then the longer ones (ENiGMA, which reads none of those, takes the file's form from
// its first ten lines); within each, the order of the listing.
int FilesBbsRank(std::string_view name) {
  // A blank stands in for the first character of an empty name, since front() on an empty string
  // is undefined.
  const char first = name.empty() ? ' ' : name.front();
  const bool word_start = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
                          (first >= '0' && first <= '9') || first == '_';
  const bool short_name = name.size() <= kFilesBbsNameWidth;
  // The start of the name weighs more than its length, giving ranks 0 to 3: "!INDEX.TXT" is 0,
  // "-longer-name.zip" is 1, "README.TXT" is 2 and "LONGFILENAME.ZIP" is 3.
  return (word_start ? 2 : 0) + (short_name ? 0 : 1);
}

// The most of a directory's path that Synchronet's SCFG keeps (below "/").
constexpr std::size_t kLongestSynchronetPath = 100;

// A title or a path as an area list gives it: escape sequences whole, other control
// characters out, tabs as blanks, no blanks around it.
std::string TitleText(std::string_view text) {
  std::string cleaned;
  ExportLine(text, false, cleaned);
  return std::string(TrimLeadingBlanks(cleaned));
}

// A host text that an area line or a shell line cannot carry.
bool HasControlOrBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7F') return true;
  return false;
}

// A path without "/" is returned whole. One that ends in "/" gives an empty name, which
// WriteAreaExport passes over as unnameable.
std::string BaseOf(const std::string& host_path) {
  const std::size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? host_path : host_path.substr(slash + 1);
}

// Inside single quotes the shell takes every character as it is except the quote itself. Each
// quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted.push_back(c);
  }
  return quoted + "'";
}

// Takes off the final "\" that BeginExportArea adds, so that the directory itself can be looked
// up. An empty path means the current directory and becomes ".", while a lone "\" is kept.
std::string AreaDirectoryPath(std::string_view cd_rom_path) {
  std::string path(cd_rom_path);
  // "D:\UTIL\" names the directory as "D:\UTIL"; a drive's root keeps its "\".
  if (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path.empty() ? std::string(".") : path;
}

// One area as the export writes it.
struct AreaOut {
  std::string base;           // the listing's name without its extension: IMPORT\<base>
  std::string hostDirectory;  // where its files are
  std::string title;          // unique in the area list
  std::string tag;            // ENiGMA's area tag of the title
  // The whole text of the area's FILES.BBS, built up entry by entry before anything is written to
  // disk.
  std::string filesBbs;
  bool longNames = false;    // a name longer than 12: Synchronet's offset does not fit
  bool enigmaReads = false;  // a name of at most 12, which ENiGMA's reader takes
  bool listed = true;        // has its FILEBONE.NA line
  bool longPath = false;     // a directory path longer than Synchronet keeps
};

// The first group counts files and the second counts mentions. A file listed twice adds one to
// entries, and entries is the sum of described and without; notOnDisc, elsewhere and unnameable go
// up once for each listing entry that is skipped.
struct ExportCounts {
  std::uint64_t areas = 0;
  std::uint64_t entries = 0;
  std::uint64_t described = 0;
  std::uint64_t without = 0;
  std::uint64_t notOnDisc = 0;
  std::uint64_t elsewhere = 0;   // files of another directory than the area's (a path in a name)
  std::uint64_t unnameable = 0;  // names a FILES.BBS line cannot carry (blanks, controls)
  std::uint64_t passedOver = 0;  // areas without a host directory
};

// Only 1 takes the singular: 0 gives "0 areas" and 1 gives "1 area".
std::string CountText(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Lines end in CR LF whatever the host uses. Without a second argument it writes a blank line.
void AppendLine(std::string& out, std::string_view line = {}) {
  out.append(line);
  out.append("\r\n");
}

// Builds the text of README.TXT from the finished areas, with commands that can be copied as they
// stand. It must run after the base, title, tag and flags of every area are settled, because the
// commands quote them.
std::string Readme(const std::vector<AreaOut>& areas, const std::string& import_path,
                   ExportForm form) {
  std::string r;
  // Starts from import_path, which the caller has made absolute, so the commands work from
  // whatever directory they are run in.
  const auto file_of = [&](const AreaOut& area) {
    return import_path + "/" + area.base + "/FILES.BBS";
  };
  AppendLine(r, "IMPORT - the areas of a tarnodir run, for the file-area import of a BBS");
  AppendLine(r);
  AppendLine(r, "Each area has a directory here holding its FILES.BBS: every file of the");
  AppendLine(r, "area once, by the name this host gives it, filled to 12 columns, then");
  AppendLine(r, "\"[0]\" (a download counter) and the first line of its description; each");
  AppendLine(r, "further line is 31 blanks, \"| \" and the line; a file without one has three");
  AppendLine(r, "blanks after the counter. Names that do not start with a letter, a digit");
  AppendLine(r, "or _ come first, names longer than 12 characters last. No size or date is");
  AppendLine(r, "written: each package takes them from the file. The text is code page 437.");
  AppendLine(r, form == ExportForm::kMysticTags
                    ? "FILEBONE.NA has one \"Area <tag> 0 ! <title>\" line per area, the tag"
                    : "FILEBONE.NA has one \"Area <directory> 0 ! <title>\" line per area;");
  AppendLine(r, form == ExportForm::kMysticTags
                    ? "being the area's directory name here (tarnodir /E:MYSTIC)."
                    : "DIRS.TXT the same areas as \"<directory> <title>\" lines.");
  AppendLine(r);
  AppendLine(r, "Areas:");
  for (const AreaOut& area : areas)
    AppendLine(
        r, "  " + ShownText(area.base) + "  " + ShownText(area.hostDirectory) + "  " + area.title);
  // The commands below are for the areas of the area lists.
  std::vector<const AreaOut*> listed;
  std::string left_out;
  for (const AreaOut& area : areas) {
    // The pointers in listed point into areas, which stays unchanged for the whole function. Areas
    // that are not listed only have their names gathered, and the package commands below skip
    // them.
    if (area.listed)
      listed.push_back(&area);
    else
      left_out += " " + ShownText(area.base);
  }
  if (!left_out.empty()) {
    AppendLine(r, "Not in FILEBONE.NA or DIRS.TXT, as the name of its directory holds a blank");
    AppendLine(r, "or a control character (\"?\" above), nor below: its FILES.BBS is here");
    AppendLine(r, "for an area made by hand:" + left_out);
  }
  AppendLine(r);

  AppendLine(r, "Synchronet (exec/addfiles.js, version 3.19 and later)");
  AppendLine(r, "  In SCFG, File Areas, a library whose parent directory is \"/\": Import");
  AppendLine(r, "  Areas, \"CD-ROM DIRS.TXT\", list file " + import_path + "/DIRS.TXT");
  AppendLine(r, "  makes one directory per area with the path of its files (each title from");
  AppendLine(r, "  its first letter or digit). Then, for each area, CODE being the internal");
  AppendLine(r, "  code SCFG gave its directory:");
  // One long name is enough to leave the column argument off for its whole area, since the command
  // takes one offset for the complete list.
  for (const AreaOut* area : listed)
    AppendLine(r, "    jsexec addfiles.js CODE " + ShellQuoted(file_of(*area)) +
                      (area->longNames ? std::string() : " 19"));
  for (const AreaOut* area : listed)
    if (area->longPath)
      AppendLine(
          r, "  " + area->base + ": SCFG keeps 100 characters of a path; set this one by hand.");
  AppendLine(r, "  addfiles.js takes the description of each line whole (19 is the column");
  AppendLine(r, "  where it starts; an area with a name longer than 12 characters goes");
  AppendLine(r, "  without it, and there a description that starts with a digit or a sign");
  AppendLine(r, "  loses that start) and the further lines as the extended description,");
  AppendLine(r, "  without their leading blanks. It finds the names in any letter case;");
  AppendLine(r, "  names of other characters than letters, digits and _ - ! # . are not");
  AppendLine(r, "  read (a name that starts with such a character is passed over; in one");
  AppendLine(r, "  that has it later, the part before it is taken for the name).");
  AppendLine(r);

  AppendLine(r, "ENiGMA 1/2 (oputil.js)");
  AppendLine(r, "  ./oputil.js fb import-areas " + ShellQuoted(import_path + "/FILEBONE.NA") +
                    " --type na");
  AppendLine(r, "  then, for each area, by the tag import-areas gives its title (it shows");
  AppendLine(r, "  each tag before it asks to proceed; an area without a name ENiGMA reads");
  AppendLine(r, "  goes without the list):");
  // The list option is given only if at least one name in the area is short enough to be read.
  // Otherwise the scan runs on the tag alone.
  for (const AreaOut* area : listed)
    AppendLine(r, "    ./oputil.js fb scan " +
                      (area->enigmaReads ? "--desc-file " + ShellQuoted(file_of(*area)) + " "
                                         : std::string()) +
                      ShellQuoted(area->tag));
  AppendLine(r, "  ENiGMA reads each description whole with its lines. It matches names");
  AppendLine(r, "  exactly and reads names of at most 12 characters, all of them below 128");
  AppendLine(r, "  (it reads FILES.BBS as code page 437 and the disc's names as UTF-8); any");
  AppendLine(r, "  other name gets the description inside its archive, or none, as does a");
  AppendLine(r, "  description that starts with \"No description available\". It reads");
  AppendLine(r, "  FILEBONE.NA as UTF-8, so a title's letters above 127 become replacement");
  AppendLine(r, "  characters.");
  if (form == ExportForm::kMysticTags)
    AppendLine(r, "  (This export names Mystic tags in FILEBONE.NA; run tarnodir /E for ENiGMA.)");
  AppendLine(r);

  AppendLine(r, "Mystic (mutil)");
  if (form != ExportForm::kMysticTags) {
    AppendLine(r, "  Mystic takes the first word of an Area line as a tag, its base being");
    AppendLine(r, "  root_dir plus the tag: run tarnodir /E:MYSTIC for an area list of tags.");
  } else {
    AppendLine(r, "  [Import_FILEBONE.NA] filename = " + import_path + "/FILEBONE.NA, root_dir");
    AppendLine(r, "  an existing directory, lowercase_filename = 1. Each base then needs its");
    AppendLine(r, "  files and list, here with root_dir in ROOT:");
  }
  for (const AreaOut* area : listed) {
    // Without the Mystic form FILEBONE.NA holds directories and no tags, so no commands are
    // written, and the loop ends at its first area.
    if (form != ExportForm::kMysticTags) break;
    std::string tag = area->base;
    // Only A to Z change ('A' is 65 and becomes 97, 'a'), to go with the lowercase_filename = 1
    // setting that the text above asks for.
    for (char& c : tag)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // $ROOT stands in double quotes so that the shell fills it in, while the tag is in single
    // quotes and stays literal. For the base UTIL this gives "$ROOT"/'util'.
    const std::string base = "\"$ROOT\"/" + ShellQuoted(tag);
    std::string line = "    mkdir -p ";
    line += base;
    line += " && ln -s ";
    line += ShellQuoted(area->hostDirectory);
    line += "/* ";
    line += base;
    line += "/ && cp ";
    line += ShellQuoted(file_of(*area));
    line += " ";
    line += base;
    // The copy is named in small letters to match the filesbbs = files.bbs setting given further
    // down.
    line += "/files.bbs";
    AppendLine(r, line);
  }
  AppendLine(r, "  [Import_FILES.BBS] filesbbs = files.bbs, desc_first = 20, desc_char = |,");
  AppendLine(r, "  desc_start = 32: the first line from column 20, each further line after");
  AppendLine(r, "  the bar in column 32.");
  AppendLine(r);

  AppendLine(r, "Maximus (FB)");
  AppendLine(r, "  FILEAREA.CTL, one block per area (FileList names the list beside the");
  AppendLine(r, "  disc), then silt and fb:");
  for (const AreaOut* area : listed) {
    AppendLine(r, "    FileArea " + area->base);
    AppendLine(r, "      Desc " + area->title);
    // The directory stands here without quotes. Listed areas allow that, as their directory holds
    // no blank or control character.
    AppendLine(r, "      Download " + area->hostDirectory + "/");
    AppendLine(r, "      FileList " + file_of(*area));
    AppendLine(r, "      Type CD");
    AppendLine(r, "    End FileArea");
  }
  AppendLine(r, "  FB joins the further lines to the first (one description of up to 1024");
  AppendLine(r, "  characters), takes \"[0]\" as the download count, and reads names of at");
  AppendLine(r, "  most 12 characters, upper-cased: on Linux it finds a file only when the");
  AppendLine(r, "  host spells its name in capitals, and lists every other one offline.");
  AppendLine(r, "  A name that starts with - or a character above 127 it does not read.");
  return r;
}

// For failures after BeginDirectoryReplacement has succeeded: it discards the unfinished directory
// before it throws, so each such path must come through here. Errors before that point throw
// RunTimeError directly.
[[noreturn]] void ExportFailed(DirectoryReplacement& replacement, int error, std::string what) {
  DiscardDirectoryReplacement(replacement);
  throw RunTimeError(error, std::move(what));
}

}  // namespace

// The bare switch and three of the dialect names choose the same form, and only ":MYSTIC" chooses
// tags. Letters are compared as they are, so the word must come in capitals. A word that is not
// accepted leaves form unchanged.
bool ParseExportSwitch(std::string_view word, ExportForm& form) {
  if (word.substr(0, 2) != "/E") return false;
  const std::string_view dialect = word.substr(2);
  if (dialect.empty() || dialect == ":SBBS" || dialect == ":ENIGMA" || dialect == ":MAX") {
    form = ExportForm::kDirectories;
    return true;
  }
  if (dialect == ":MYSTIC") {
    form = ExportForm::kMysticTags;
    return true;
  }
  return false;
}

// Opens the area that the noting functions fill from now on. The listing name and path are taken
// from the state as it is at this call, so both must already be set for the new area.
void BeginExportArea(ConverterState& state, std::string title) {
  if (state.areaExport.form == ExportForm::kNone) return;
  ExportArea area;
  area.listingName = state.outputListingName.View();
  area.title = std::move(title);
  area.cdRomPath = state.cdRomPath.View();
  // A directory run's path is typed without its final "\".
  if (!area.cdRomPath.empty() && area.cdRomPath.back() != '\\') area.cdRomPath += '\\';
  // A directory run has no source listing, so source stays empty. Its files are noted with
  // kDirectoryFile, which keeps EntryLines from looking for a line.
  if (!state.directoryMode) area.source = state.sourceListingName.View();
  state.areaExport.areas.push_back(std::move(area));
}

// Must be called while exported.line and the raw name still belong to the entry's own line, since
// both are copied here. Without an export, or before the first area, it does nothing.
void NoteExportEntry(ConverterState& state, ExportCut cut) {
  AreaExport& exported = state.areaExport;
  if (exported.form == ExportForm::kNone || exported.areas.empty()) return;
  ExportEntry entry;
  entry.name = state.entry.rawName.View();
  entry.line = exported.line;
  entry.cut = cut;
  exported.areas.back().entries.push_back(std::move(entry));
}

void NoteExportContinuation(ConverterState& state) {
  AreaExport& exported = state.areaExport;
  if (exported.form == ExportForm::kNone || exported.areas.empty()) return;
  std::vector<ExportEntry>& entries = exported.areas.back().entries;
  // Text that comes before the first entry of an area, such as a heading, belongs to no file and
  // is dropped.
  if (!entries.empty()) entries.back().continuations.push_back(exported.line);
}

// Gives the place where the last noted entry keeps its archive member, or null when there is no
// entry to fill. The pointer goes into a vector, so it must be used before the next entry is
// noted, which may move the elements.
std::string* ExportMemberSlot(ConverterState& state) {
  AreaExport& exported = state.areaExport;
  if (exported.form == ExportForm::kNone || exported.areas.empty()) return nullptr;
  std::vector<ExportEntry>& entries = exported.areas.back().entries;
  return entries.empty() ? nullptr : &entries.back().member;
}

// Sets no line number, as there is no listing to refer to. A description can only come later,
// through ExportMemberSlot.
void NoteExportDirectoryFile(ConverterState& state, std::string name) {
  AreaExport& exported = state.areaExport;
  if (exported.form == ExportForm::kNone || exported.areas.empty()) return;
  ExportEntry entry;
  entry.name = std::move(name);
  entry.cut = ExportCut::kDirectoryFile;
  exported.areas.back().entries.push_back(std::move(entry));
}

// Does nothing unless an export was asked for. With one asked for but no area noted, it still
// writes the directory with its lists. Failures to read a listing or to write end in a
// RunTimeError, while an area or file that cannot be found is only counted.
void WriteAreaExport(Converter& converter) {
  ConverterState& state = converter.state;
  AreaExport& exported = state.areaExport;
  if (exported.form == ExportForm::kNone) return;

  SourceLines sources;
  for (const ExportArea& area : exported.areas)
    for (const ExportEntry& entry : area.entries) {
      // Matches the first two tests in EntryLines: these entries never use a listing line, and
      // wanting one would open a listing for nothing, or one with an empty name in a directory
      // run.
      if (entry.cut == ExportCut::kDirectoryFile || !entry.member.empty()) continue;
      sources.Want(area.source, entry.line);
      for (const std::uint64_t line : entry.continuations) sources.Want(area.source, line);
    }
  sources.Read();

  ExportCounts counts;
  std::vector<AreaOut> out;
  // These sets span all areas, so a directory name, title or tag used by one area is closed to
  // every later one.
  std::set<std::string> bases, titles, tags;
  for (const ExportArea& area : exported.areas) {
    const std::string dos_directory = AreaDirectoryPath(area.cdRomPath);
    const HostSpelling directory = HostSpellingOf(dos_directory);
    // An area passed over here has not yet claimed a base, title or tag, so a later area can still
    // have them.
    if (directory.error != 0 || directory.unmounted) {
      ++counts.passedOver;
      // The mask puts the drive letter in capitals for the variable's name: "d" is 0x64 and
      // becomes 0x44, "D".
      EmitReportLine(state.reports,
                     std::string(kExportDirectoryName) + ": " + Cp437ToUtf8(area.listingName) +
                         " passed over: " +
                         (directory.unmounted
                              ? Cp437ToUtf8(dos_directory) + " is on an image; TARNO_MOUNT_" +
                                    std::string(1, static_cast<char>(dos_directory[0] & ~0x20)) +
                                    " names where it is mounted"
                              : Cp437ToUtf8(dos_directory) + " not found"));
      continue;
    }
    AreaOut area_out;
    area_out.hostDirectory = directory.path;
    area_out.listed = !HasControlOrBlank(directory.path);
    // The leading "/" does not count, so a path of 101 bytes with one "/" in front is still within
    // the limit.
    area_out.longPath = TrimLeadingBlanks(directory.path, "/").size() > kLongestSynchronetPath;

    // IMPORT\<base>: the listing's name without its extension, once.
    std::string base = Cp437ToHostName(NamePartOf(area.listingName));
    // Only the last extension goes, so "A.B.LST" gives "A.B". A dot in first place is kept, or
    // ".LST" would leave nothing.
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
      base.resize(dot);
    // "." and ".." would name the export directory itself or its parent. A listing called "..LST"
    // comes down to "." and so gets "AREA".
    if (base.empty() || base == "." || base == "..") base = "AREA";
    std::string unique = base;
    // Three listings called FILES give FILES, FILES_2 and FILES_3.
    for (int n = 2; bases.count(unique) != 0; ++n) unique = base + "_" + std::to_string(n);
    bases.insert(unique);
    area_out.base = unique;

    // A title once in the area list, and once among ENiGMA's tags (a title that gives
    // it no tag is an area it passes over).
    const auto taken = [&](const std::string& text) {
      const std::string tag = EnigmaAreaTag(text);
      return titles.count(text) != 0 || tag.empty() || tags.count(tag) != 0;
    };
    // Shown to a BBS's callers: no escape sequence or control character of a disc's
    // banner or a directory's name goes with it.
    const std::string path_text = TitleText(area.cdRomPath);
    std::string named = TitleText(area.title);
    // The title falls back to the area's path and then to its base, which is never empty.
    if (named.empty()) named = path_text;
    if (named.empty()) named = area_out.base;
    std::string title = named;
    if (taken(title)) title += " " + path_text;
    for (int n = 2; taken(title); ++n) {
      title = named;
      title += " " + path_text + " " + std::to_string(n);
    }
    titles.insert(title);
    area_out.title = title;
    area_out.tag = EnigmaAreaTag(title);
    tags.insert(area_out.tag);

    // The entries, each file once, in the order of their first mention.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::vector<std::string>>> texts;
    for (const ExportEntry& entry : area.entries) {
      // The parts join without a separator because BeginExportArea leaves the path either empty or
      // ending in "\".
      std::string dos_path(area.cdRomPath);
      dos_path += entry.name;
      const HostSpelling file = HostSpellingOf(dos_path);
      if (file.error != 0 || file.unmounted) {
        ++counts.notOnDisc;
        continue;
      }
      // The file's parent must be the area's own directory. An entry such as SUB\A.ZIP resolves to
      // a file below it, which this FILES.BBS cannot stand for.
      if (file.path.substr(0, file.path.rfind('/')) != directory.path) {
        ++counts.elsewhere;
        continue;
      }
      // The host's spelling is the key, so two entries that differ in letter case but find the
      // same file become one.
      const std::string name = BaseOf(file.path);
      if (name.empty() || HasControlOrBlank(name)) {
        ++counts.unnameable;
        continue;
      }
      std::vector<std::vector<std::string>>& known = texts[name];
      // An empty list marks a name not met before, because the first mention always stores
      // something below, even a text of no lines.
      if (known.empty()) order.push_back(name);
      std::vector<std::string> lines = EntryLines(area, entry, sources);
      bool same = false;
      for (const std::vector<std::string>& text : known) same = same || text == lines;
      // A repeated mention adds its text only if it has one and it is new. If the first mention
      // had none, a later description still gets in.
      if (!same && !(lines.empty() && !known.empty())) known.push_back(std::move(lines));
    }
    // The sort has to be stable to keep the order of first mention among names of equal rank.
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
      return FilesBbsRank(a) < FilesBbsRank(b);
    });
    for (const std::string& name : order) {
      std::vector<std::string> lines;
      // Different descriptions of one file are joined in the order they were met: texts A and B
      // give the lines of A followed by those of B.
      for (const std::vector<std::string>& text : texts[name])
        lines.insert(lines.end(), text.begin(), text.end());
      AppendFilesBbsEntry(name, lines, area_out.filesBbs);
      area_out.longNames = area_out.longNames || name.size() > kFilesBbsNameWidth;
      area_out.enigmaReads = area_out.enigmaReads || name.size() <= kFilesBbsNameWidth;
      ++counts.entries;
      if (lines.empty())
        ++counts.without;
      else
        ++counts.described;
    }
    ++counts.areas;
    out.push_back(std::move(area_out));
  }

  std::string filebone, dirs;
  for (const AreaOut& area : out) {
    // Only the area lists skip such an area. It stays in out, so its FILES.BBS is still written
    // and the README names it.
    if (!area.listed) {
      EmitReportLine(state.reports, std::string(kExportDirectoryName) + ": " +
                                        ShownText(area.base) + " left out of FILEBONE.NA: its " +
                                        "directory " + ShownText(area.hostDirectory) +
                                        " holds a blank or a control character");
      continue;
    }
    AppendFileboneLine(exported.form == ExportForm::kMysticTags ? area.base : area.hostDirectory,
                       area.title, filebone);
    // DIRS.TXT gives paths below "/": "/cd/util" becomes "cd/util", and the root itself becomes
    // ".".
    const std::string_view relative = TrimLeadingBlanks(area.hostDirectory, "/");
    AppendLine(dirs, std::string(relative.empty() ? "." : relative) + " " + area.title);
  }

  const HostPath final_path = ResolveDosPath(kExportDirectoryName, PathUse::kCreate);
  if (final_path.error != 0)
    throw RunTimeError(final_path.error, std::string("writing ") + kExportDirectoryName);
  const std::string import_path = AbsoluteHostPath(final_path.path);
  DirectoryReplacement replacement;
  // Once this has succeeded, every failure has to go through ExportFailed so that the replacement
  // is discarded.
  if (const int error = BeginDirectoryReplacement(final_path.path, replacement); error != 0)
    throw RunTimeError(error, std::string("writing ") + kExportDirectoryName);
  const std::string prefix = std::string(kExportDirectoryName) + "\\";
  for (const AreaOut& area : out) {
    // The directory must exist before FILES.BBS can go into it. The bases are unique, so no two
    // areas write to the same one.
    if (const int error = MakeDirectoryIn(replacement, area.base); error != 0)
      ExportFailed(replacement, error, "writing " + prefix + area.base);
    if (const int error = WriteFileIn(replacement, area.base + "/FILES.BBS", area.filesBbs);
        error != 0)
      ExportFailed(replacement, error, "writing " + prefix + area.base + "\\FILES.BBS");
  }
  const std::pair<const char*, std::string> lists[] = {
      {"FILEBONE.NA", filebone},
      {"DIRS.TXT", dirs},
      {"README.TXT", Readme(out, import_path, exported.form)},
  };
  for (const auto& [name, bytes] : lists)
    if (const int error = WriteFileIn(replacement, name, bytes); error != 0)
      ExportFailed(replacement, error, "writing " + prefix + name);
  // The commit comes after the last file, so a failure while writing never commits a partial set
  // of lists.
  if (const int error = CommitDirectoryReplacement(replacement); error != 0)
    ExportFailed(replacement, error, std::string("writing ") + kExportDirectoryName);

  // Reported only after the commit, so the line stands for an export that is in place. The four
  // main counts always appear, as in "2 areas, 1 entry, 1 description, 0 files with none", and the
  // others only when they are not zero.
  std::string line = std::string(kExportDirectoryName) + ": " +
                     CountText(counts.areas, "area", "areas") + ", " +
                     CountText(counts.entries, "entry", "entries") + ", " +
                     CountText(counts.described, "description", "descriptions") + ", " +
                     CountText(counts.without, "file with none", "files with none");
  if (counts.notOnDisc != 0)
    line += ", " + CountText(counts.notOnDisc, "entry not on the disc", "entries not on the disc");
  if (counts.elsewhere != 0)
    line += ", " + CountText(counts.elsewhere, "entry in another directory",
                             "entries in other directories");
  if (counts.unnameable != 0)
    line += ", " + CountText(counts.unnameable, "name with a blank passed over",
                             "names with blanks passed over");
  if (counts.passedOver != 0)
    line += ", " + CountText(counts.passedOver, "area passed over", "areas passed over");
  EmitReportLine(state.reports, line);
}

}  // namespace tarno
