// SPDX-License-Identifier: MIT
#pragma once
// The converter's files as the sysop must see them on standard error: every halt and
// warning names the DOS path as given and the host path it resolved to, as it is on
// disc, or for a drive without a mapping the variable to set. Inputs that are not
// ordinary files are refused, and an output never replaces one of the run's inputs.

#include <string>
#include <string_view>
#include <vector>

#include "common/dos/replacement_file.h"
#include "common/system/run_time_error.h"
#include "converter/converter_state.h"

namespace tarno {

// " (/host/path)" for a DOS path, "" when it is the host path already; for a path
// that does not resolve, the deepest directory that does with the rest as given.
std::string HostPathNote(std::string_view dos_path);
// "cannot open E:\LISTS\GAMES.LST (/srv/cd/LISTS/GAMES.LST): file not found", or
// "cannot open Q:\X.LST: drive Q: is not mapped (set TARNO_DRIVE_Q)"; `detail`, when
// given, follows the error text after a colon. Code page 437 names come out as UTF-8.
std::string FileFailureLine(std::string_view operation, std::string_view dos_path, int code,
                            std::string_view detail = {});
// Keeps a line for standard error (written after the terminal is given back).
void NoteError(ConverterState& state, std::string line);

// Opens an input for reading; a failure, or a path that names a directory, device or
// FIFO (5), is reported and halts (FatalIoError).
void OpenInputFile(Converter& converter, TextFile& file, std::string_view dos_path);
// Creates `file` under a temporary name beside dos_path (CommitOutputFile gives it the
// name). A failure halts, and so does an output that would replace the source
// listing, the template, TARNODIR.CFG or TARNODIR.FAR (5): the input stays whole.
void CreateOutputFile(Converter& converter, TextFile& file, Replacement& replacement,
                      std::string_view dos_path);
// Closes a file the program wrote; a failed flush or close is a run-time error, so a
// listing that did not reach the disk is never reported as done.
void CloseWrittenFile(TextFile& file);
// Closes a complete output and gives it its name; a failure is a run-time error.
void CommitOutputFile(TextFile& file, Replacement& replacement, std::string_view dos_path);
// Closes a complete output of the batch, which waits for the others (CommitBatchOutputs).
void HoldOutputFile(ConverterState& state, TextFile& file, Replacement& replacement,
                    std::string_view dos_path);
// Puts every held output of the batch in place, in the order written: a failure is a
// run-time error, with a line that names what was replaced and what was not.
void CommitBatchOutputs(ConverterState& state);
// A batch that ends before its outputs are in place: the held ones are discarded and
// the line says that no listing was replaced.
void AbandonBatchOutputs(ConverterState& state);

// Writes `lines` as a new file under the first of `names` that nothing stands under at
// the moment it takes it (one exclusive step each): the file is whole and synced
// before it takes a name, so a full disc or a second run at once never leaves it cut
// or replaces one. The index of the name taken, or -1 when each was taken (nothing is
// then left behind); a failure halts or is a run-time error.
int WriteNewOutput(Converter& converter, const std::vector<std::string>& lines,
                   const std::vector<const char*>& names);

// True for the DOS error of a directory search that means the directory could not be
// read (access denied, a bad disc, a damaged image record), not that it is missing or
// holds no file.
bool DirectoryUnreadable(int code);
// A directory the run must read but cannot: a line names it and the output it was read
// for, and the run halts with the DOS error number (FatalIoError); the old output stays.
[[noreturn]] void HaltOnUnreadableDirectory(Converter& converter, std::string_view dos_directory,
                                            int code);

// A report line for each link that leads out of a drive and was not followed since
// the last call.
void ReportLinksNotFollowed(Converter& converter);

// The line for a listing that a stop signal cut: it keeps its old content.
void NoteStoppedListing(Converter& converter);

// The run-time error with each file named by its DOS path and its host path (an
// output by its final name, not its temporary one).
RunTimeError WithHostPaths(const RunTimeError& error, const ConverterState& state);

}  // namespace tarno
