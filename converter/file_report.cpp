// SPDX-License-Identifier: MIT
#include "converter/file_report.h"

#include <utility>

#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/system/dos_error.h"
#include "common/system/program_halt.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "converter/fatal_io_error.h"
#include "converter/report_wrap.h"

namespace tarno {
namespace {

// Opens the converter's inputs, writes its outputs and turns each failure into a line that names
// both the DOS path and the host path. An output goes through CreateOutputFile under a temporary
// name, is filled by the caller, and then takes its final name through CommitOutputFile, or waits
// in state.outputs until CommitBatchOutputs. Failures to open or create are noted in
// state.errorLines first and then passed to CheckOpen, which throws ProgramHalt; failures to
// write, close or rename throw RunTimeError. The line must therefore be complete before the call
// that throws.
bool HasDrive(std::string_view dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' &&
         ((dos_path[0] >= 'A' && dos_path[0] <= 'Z') || (dos_path[0] >= 'a' && dos_path[0] <= 'z'));
}

// Needs a path that passed HasDrive. Clearing bit 0x20 turns a lower-case ASCII letter into its
// capital: 'e' (0x65) becomes 'E' (0x45), and capitals stay as they are.
char DriveLetter(std::string_view dos_path) { return static_cast<char>(dos_path[0] & ~0x20); }

std::string HostSeparators(std::string_view rest) {
  std::string out(rest);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// The host path that dos_path names or would name: resolved whole when it exists, else
// its deepest resolvable directory followed by the rest as given.
std::string BestHostPath(std::string_view dos_path) {
  if (HostPath host = ResolveDosPath(dos_path, PathUse::kExisting); host.error == 0)
    return host.path;
  if (HostPath host = ResolveDosPath(dos_path, PathUse::kCreate); host.error == 0) return host.path;
  // Walks back from the end, one separator at a time, until a leading part resolves. The test
  // comes before the decrement, so index 0 is still visited and the unsigned counter never wraps
  // inside the loop.
  for (std::size_t cut = dos_path.size(); cut-- > 0;) {
    if (!IsDosSeparator(dos_path[cut])) continue;
    // A root keeps its separator, because "E:" without it means the current directory of the
    // drive. "E:\GAMES\X.LST" is tried as "E:\GAMES" (cut 8) and then as "E:\" (cut 2, after the
    // colon).
    const std::string_view head =
        dos_path.substr(0, cut == 0 || dos_path[cut - 1] == ':' ? cut + 1 : cut);
    if (HostPath host = ResolveDosPath(head, PathUse::kExisting); host.error == 0) {
      std::string path = host.path;
      if (!path.empty() && path.back() != '/') path += '/';
      return path + HostSeparators(dos_path.substr(cut + 1));
    }
  }
  // A relative path whose first directory is missing: from the current directory.
  if (!HasDrive(dos_path) && !dos_path.empty() && !IsDosSeparator(dos_path[0]))
    return HostSeparators(dos_path);
  // Empty tells HostPathNote that there is no host path to show, as for a drive that does not
  // resolve.
  return {};
}

// What a link out of its drive that was not followed is called.
std::string NotFollowedLine(const std::string& dos_path) {
  return dos_path + ": a link that leads out of drive " + dos_path.substr(0, 2) +
         ", not followed (TARNO_LINKS=follow follows such links)";
}

const char* ErrorText(int code) {
  return code == dos_error::kAccessDenied ? "access denied" : dos_error::Describe(code);
}

// The identity of the file a host path names, or of the file it would be (its
// directory and name) when there is none yet.
struct Target {
  FileFacts file;
  FileFacts directory;
  // Compared only when neither file exists, as a missing file has no identity of its own.
  std::string name;
};

Target TargetOf(const std::string& host_path) {
  const auto slash = host_path.rfind('/');
  // The slash stays on the directory so that "/X.LST" gives "/" and not an empty path; a bare name
  // belongs to ".".
  const std::string directory = slash == std::string::npos ? "." : host_path.substr(0, slash + 1);
  return {HostFileFacts(host_path), HostFileFacts(directory),
          slash == std::string::npos ? host_path : host_path.substr(slash + 1)};
}

// Two existing files are compared by identity, so different spellings or links that lead to one
// file count as the same target.
bool SameTarget(const Target& a, const Target& b) {
  if (a.file.kind != FileKind::kMissing && b.file.kind != FileKind::kMissing)
    return a.file.identity == b.file.identity;
  // At least one file is missing here, so equal kinds mean that both are. They then match only
  // with the same existing directory and exactly the same name, letter case included.
  return a.file.kind == b.file.kind && a.directory.kind != FileKind::kMissing &&
         a.directory.identity == b.directory.identity && a.name == b.name;
}

// What an output must never replace: the inputs of the run and the area list.
const char* ReplacedInput(const ConverterState& state, const std::string& final_path,
                          const Replacement& own) {
  const Target output = TargetOf(final_path);
  auto input_is = [&](std::string_view dos_path) {
    const HostPath host = ResolveDosPath(dos_path, PathUse::kExisting);
    return host.error == 0 && SameTarget(output, TargetOf(host.path));
  };
  // An input counts only while it is open, so the caller must still hold it open when it creates
  // the output.
  if (state.sourceListing.IsOpen() && input_is(state.sourceListing.Name()))
    return "it is the source listing";
  if (state.headerTemplate.IsOpen() && input_is(kHeaderTemplateName))
    return "it is the header template";
  if (state.batchConfiguration.IsOpen() && input_is(kBatchConfigurationName))
    return "it is the batch configuration";
  const Replacement& area_list = state.areaListReplacement;
  // The area list is itself created through CreateOutputFile. Comparing addresses keeps it from
  // being matched against its own final path.
  if (&own != &area_list && area_list.Pending() &&
      SameTarget(output, TargetOf(area_list.finalPath)))
    return "it is the area list";
  return nullptr;
}

}  // namespace

// The note brings its own leading blank, so callers append it directly to a name without checking
// whether it is empty.
std::string HostPathNote(std::string_view dos_path) {
  const std::string resolved = BestHostPath(dos_path);
  if (resolved.empty()) return {};
  const std::string host = AbsoluteHostPath(resolved);
  if (host == dos_path) return {};
  return " (" + host + ")";
}

std::string FileFailureLine(std::string_view operation, std::string_view dos_path, int code,
                            std::string_view detail) {
  std::string line(operation);
  line += ' ';
  line += Cp437ToUtf8(WithoutControlCharacters(dos_path));
  // HasDrive must come first, since it proves that dos_path[0] exists. This line ends early:
  // without a mapping there is no host path to add, and the variable to set replaces the error
  // text and the detail.
  if (code == dos_error::kPathNotFound && HasDrive(dos_path) && DriveRoot(dos_path[0]).empty()) {
    const char letter = DriveLetter(dos_path);
    line += ": drive ";
    line += letter;
    line += ": is not mapped (set TARNO_DRIVE_";
    line += letter;
    line += ')';
    return line;
  }
  line += HostPathNote(dos_path);
  line += ": ";
  line += ErrorText(code);
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  return line;
}

void NoteError(ConverterState& state, std::string line) {
  state.errorLines.push_back(std::move(line));
}

void OpenInputFile(Converter& converter, TextFile& file, std::string_view dos_path) {
  // A device would feed the conversion without end; a directory or FIFO is no listing.
  if (HostPath host = ResolveDosPath(dos_path, PathUse::kExisting); host.error == 0) {
    const FileFacts facts = HostFileFacts(host.path);
    // A missing file is let through so that OpenRead reports its own error code and not access
    // denied.
    if (facts.kind != FileKind::kRegular && facts.kind != FileKind::kMissing) {
      file.Close();
      NoteError(converter.state, FileFailureLine("cannot open", dos_path, dos_error::kAccessDenied,
                                                 std::string("it is ") + FileKindText(facts.kind)));
      // The code is not 0, so this throws and OpenRead below is not reached for a directory or
      // device.
      CheckOpen(converter, dos_error::kAccessDenied);
    }
  }
  const int code = file.OpenRead(dos_path);
  if (code != 0) {
    // Refused as a link out of its drive: said so, not as a lock or a mode.
    std::string detail;
    // Taking the links also removes them from the drives' list, so a later ReportLinksNotFollowed
    // does not repeat them. Several are joined with "; ".
    for (const std::string& path : converter.drives.TakeLinksNotFollowed()) {
      if (!detail.empty()) detail += "; ";
      detail += NotFollowedLine(path);
    }
    NoteError(converter.state, FileFailureLine("cannot open", dos_path, code, detail));
  }
  CheckOpen(converter, code);
}

// Begin works out the final and temporary paths, ReplacedInput checks the final one, and only then
// is a file created. On return the file is open and the replacement waits for a commit, hold or
// discard; any failure halts.
void CreateOutputFile(Converter& converter, TextFile& file, Replacement& replacement,
                      std::string_view dos_path) {
  ConverterState& state = converter.state;
  // Lets go of whatever an earlier output left in this replacement before Begin fills it again.
  DiscardReplacement(replacement);
  std::string clash;
  int code = state.outputs.Begin(dos_path, replacement, &clash);
  std::string detail;
  if (!clash.empty()) {
    // A mask that names two areas alike: the second would replace the first.
    detail = "it is also the output " + Cp437ToUtf8(clash) + " of this run";
  } else if (code == 0) {
    // Must come before Create: a direct replacement opens the final name itself, and creating it
    // would empty an input of the same name.
    if (const char* input = ReplacedInput(state, replacement.finalPath, replacement)) {
      code = dos_error::kAccessDenied;
      detail = input;
    } else if (replacement.direct) {
      code = file.Create(dos_path);
    } else {
      code = file.Create(replacement.temporaryPath);
    }
    if (code != 0) DiscardReplacement(replacement);
  } else if (code == dos_error::kAccessDenied) {
    // Begin gives only a code, so the path is looked at again to say when a directory or device
    // stands in the way.
    const FileFacts facts = HostFileFacts(BestHostPath(dos_path));
    if (facts.kind != FileKind::kRegular && facts.kind != FileKind::kMissing)
      detail = std::string("it is ") + FileKindText(facts.kind);
  }
  if (code != 0) NoteError(state, FileFailureLine("cannot create", dos_path, code, detail));
  CheckOpen(converter, code);
}

void CloseWrittenFile(TextFile& file) {
  if (!file.IsOpen()) return;
  // Copied before the close so that the error can still name the file. WithHostPaths relies on
  // this "writing <name>" form.
  const std::string name = file.Name();
  if (const int error = file.Close(); error != 0) throw RunTimeError(error, "writing " + name);
}

void CommitOutputFile(TextFile& file, Replacement& replacement, std::string_view dos_path) {
  // Closing comes first: if the last flush fails, this throws before the rename and the old file
  // keeps its name.
  CloseWrittenFile(file);
  if (const int code = CommitReplacement(replacement); code != 0) {
    throw RunTimeError(code, "renaming " + replacement.temporaryPath + " to " +
                                 std::string(dos_path) + HostPathNote(dos_path));
  }
}

void HoldOutputFile(ConverterState& state, TextFile& file, Replacement& replacement,
                    std::string_view dos_path) {
  // Closing now reports a write error while this listing is being handled, not at the end of the
  // batch.
  CloseWrittenFile(file);
  state.outputs.Hold(replacement, std::string(dos_path));
}

void CommitBatchOutputs(ConverterState& state) {
  ReplacementSet& outputs = state.outputs;
  const std::size_t held = outputs.HeldCount();
  if (held == 0) return;
  // Named before the commit: it lets go of them whatever it did.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < held; ++i) names.push_back(outputs.HeldName(i));
  const ReplacementSet::Outcome outcome = outputs.CommitHeld();
  if (outcome.error == dos_error::kNone) return;
  // When every output was replaced and an error still came back, neither line is written, but the
  // error is thrown below all the same.
  if (outcome.replaced == 0) {
    NoteError(state, "no listing was replaced: every old listing and " +
                         std::string(kAreaListName) + " are as they were");
  } else if (outcome.replaced < held) {
    // "DIR1.LST", or "DIR1.LST to DIR9.LST": the outputs from `first` to before `end`.
    auto range = [&](std::size_t first, std::size_t end) {
      std::string text = Cp437ToUtf8(names[first]);
      if (end - first > 1) text += " to " + Cp437ToUtf8(names[end - 1]);
      return text;
    };
    NoteError(state, Count(outcome.replaced, "output", "outputs") + " replaced (" +
                         range(0, outcome.replaced) + "), " +
                         Count(held - outcome.replaced, "output", "outputs") + " not (" +
                         range(outcome.replaced, held) + "), those kept as they were");
  }
  // Outputs are committed in order, so the number replaced is also the index of the one that
  // failed. Without a failed file, the error names the step instead.
  if (outcome.failed.Pending()) {
    const std::string& name = names[outcome.replaced];
    throw RunTimeError(outcome.error, "renaming " + AbsoluteHostPath(outcome.failed.temporaryPath) +
                                          " to " + name + HostPathNote(name));
  }
  throw RunTimeError(outcome.error, outcome.step);
}

void AbandonBatchOutputs(ConverterState& state) {
  // Both values are read before the discards below, which clear what they are read from.
  const bool begun = state.areaListReplacement.Pending() || state.outputs.HeldCount() > 0;
  const std::size_t written = state.outputs.HeldCount();
  state.outputs.DiscardHeld();
  DiscardReplacement(state.outputReplacement);
  DiscardReplacement(state.areaListReplacement);
  // A batch that had neither an area list nor a held listing adds no line.
  if (!begun) return;
  std::string line = "no listing was replaced: every old listing and " +
                     std::string(kAreaListName) + " are as they were";
  if (written > 0)
    line += " (" + Count(written, "listing", "listings") + " written before the end, left unused)";
  NoteError(state, line);
}

// `names` must not be empty. The lines are written once, under a temporary name, and the loop then
// offers that one file to each name in turn. If the first name is taken and the second is free,
// the result is 1.
int WriteNewOutput(Converter& converter, const std::vector<std::string>& lines,
                   const std::vector<const char*>& names) {
  ConverterState& state = converter.state;
  Replacement& replacement = state.outputReplacement;
  TextFile& file = state.outputListing;
  CreateOutputFile(converter, file, replacement, names.front());
  if (replacement.direct) {
    // Written in place is no new file: the name stands for something already.
    file.Close();
    NoteError(state, FileFailureLine("cannot create", names.front(), dos_error::kAccessDenied,
                                     "it exists and its directory takes no new file"));
    CheckOpen(converter, dos_error::kAccessDenied);
  }
  for (const std::string& line : lines) file.WriteLine(line);
  CloseWrittenFile(file);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      const HostPath host = ResolveDosPath(names[i], PathUse::kCreate);
      if (host.error != dos_error::kNone) break;
      replacement.finalPath = host.path;
    }
    const int code = CommitReplacementWithoutReplacing(replacement);
    if (code == dos_error::kNone) return static_cast<int>(i);
    // Access denied here means that the name is taken, so the next one is tried; any other error
    // ends the run.
    if (code != dos_error::kAccessDenied) {
      // Built before the discard, while the replacement still holds its temporary path.
      const std::string step = "renaming " + AbsoluteHostPath(replacement.temporaryPath) + " to " +
                               names[i] + HostPathNote(names[i]);
      DiscardReplacement(replacement);
      throw RunTimeError(code, step);
    }
  }
  DiscardReplacement(replacement);
  return -1;
}

bool DirectoryUnreadable(int code) {
  // Lists the harmless codes, so a code not named here counts as unreadable and halts the run.
  return code != dos_error::kNone && code != dos_error::kFileNotFound &&
         code != dos_error::kPathNotFound && code != dos_error::kNoMoreFiles;
}

void HaltOnUnreadableDirectory(Converter& converter, std::string_view dos_directory, int code) {
  ConverterState& state = converter.state;
  std::string operation = "cannot read the directory";
  std::string detail;
  if (code == dos_error::kDiskRead)
    detail = "a bad sector, a damaged directory record, or more than 64 MiB of records";
  std::string line = FileFailureLine(operation, dos_directory, code, detail);
  if (!state.outputListingName.Empty())
    line += " (for " + Cp437ToUtf8(state.outputListingName.View()) + ")";
  NoteError(state, std::move(line));
  CheckOpen(converter, code);
  throw ProgramHalt{code, {}};  // CheckOpen halts for every code but 0
}

void ReportLinksNotFollowed(Converter& converter) {
  for (const std::string& path : converter.drives.TakeLinksNotFollowed())
    EmitReportLine(converter.state.reports, NotFollowedLine(path));
}

void NoteStoppedListing(Converter& converter) {
  ConverterState& state = converter.state;
  // A batch says once, as it ends, that it replaced nothing.
  if (state.batchMode) return;
  // Pending only between the creation of a listing and its commit, so this must run before the
  // replacement is discarded.
  if (!state.outputReplacement.Pending()) return;
  const std::string_view name = state.outputListingName.View();
  NoteError(state, "stopped before " + Cp437ToUtf8(name) + " (" +
                       AbsoluteHostPath(state.outputReplacement.finalPath) +
                       ") was complete; the file is left as it was");
}

// Call this while the replacements are still pending, or a temporary name can no longer be matched
// to its output. Errors that do not start with "reading" or "writing", such as the renaming ones
// above, come back unchanged.
RunTimeError WithHostPaths(const RunTimeError& error, const ConverterState& state) {
  const std::string& what = error.What();
  // Only the first blank splits the text, so a file name with blanks stays whole.
  const auto space = what.find(' ');
  if (space == std::string::npos) return error;
  const std::string verb = what.substr(0, space);
  const std::string name = what.substr(space + 1);
  if (verb != "reading" && verb != "writing") return error;
  auto output_named = [&](const Replacement& replacement, std::string_view dos_name) {
    return verb + " " + std::string(dos_name) + " (" + AbsoluteHostPath(replacement.finalPath) +
           ")";
  };
  if (state.outputReplacement.Pending() && name == state.outputReplacement.temporaryPath)
    return RunTimeError(error.Number(),
                        output_named(state.outputReplacement, state.outputListingName.View()));
  if (state.areaListReplacement.Pending() && name == state.areaListReplacement.temporaryPath)
    return RunTimeError(error.Number(), output_named(state.areaListReplacement, kAreaListName));
  return RunTimeError(error.Number(), what + HostPathNote(name));
}

}  // namespace tarno
