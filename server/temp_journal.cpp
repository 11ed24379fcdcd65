// SPDX-License-Identifier: MIT
#include "server/temp_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/dos/dos_path.h"
#include "common/dos/file_kind.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"
#include "common/text/shown_text.h"
#include "server/configured_paths.h"
#include "server/server_files.h"

namespace tarno {
namespace {

// One line: two numbers and a host path.
constexpr std::uint64_t kLongestNote = 8 * 1024;

}  // namespace

std::string TempJournalPath(const Server& server) {
  return server.config.RequestDir.Str() + std::string(kTempJournalName);
}

std::string SpareJournalPath(const Server& server) {
  const HostDirectoryLock& lock = server.paths.requestDirLock;
  constexpr std::string_view kLockEnding = ".lock";
  if (!lock.Held() || !lock.LockPath().ends_with(kLockEnding)) return {};
  const std::string& path = lock.LockPath();
  return path.substr(0, path.size() - kLockEnding.size()) + ".jnl";
}

namespace {

// The note as a new file of our own at `path`: a link or file that stood under its
// name is removed, never written through, and a note that a full disc cut short is
// removed again.
int WriteNote(const std::string& path, const std::string& note) {
  DeleteFile(path);
  const int error = WriteNewFile(path, note);
  if (error != dos_error::kNone) DeleteFile(path);
  return error;
}

// What a node put under the note's name and the server cannot remove (a directory, a
// file of another user in a sticky directory) is said once, on standard output.
void ReportNoteBlocked(Server& server, const std::string& spare) {
  const EntryFacts facts = DosEntryFacts(TempJournalPath(server));
  if (server.reportedNoteBlocker == facts.identity) return;
  server.reportedNoteBlocker = facts.identity;
  const std::string what =
      facts.kind == FileKind::kMissing && !facts.link
          ? std::string(" cannot be made")
          : " is " + (facts.link ? std::string("a link") : FileKindText(facts.kind)) +
                " the server cannot remove";
  server.console.Note("  " + ShownText(PathForMessage(TempJournalPath(server))) + what +
                      ": the note of the temporary is kept in " + ShownText(spare));
  server.IdleStatusNoted = false;
}

}  // namespace

int NoteTemporary(Server& server, std::string_view host_path, const FileIdentity& identity) {
  server.notePath.clear();
  if (host_path.empty()) return dos_error::kPathNotFound;
  const std::string note = std::to_string(identity.device) + " " + std::to_string(identity.inode) +
                           " " + std::string(host_path) + "\r\n";
  const std::string path = TempJournalPath(server);
  int error = WriteNote(path, note);
  if (error == dos_error::kNone) {
    server.notePath = path;
    return error;
  }
  // Taken by something that is not ours to remove: every delivery would be refused
  // for the sake of one node. The note goes beside the lock of the request directory
  // instead, where no node writes; a full disc (101) is no such case.
  const std::string spare = SpareJournalPath(server);
  if (spare.empty() || (error != dos_error::kFileExists && error != dos_error::kAccessDenied))
    return error;
  error = WriteNote(spare, note);
  if (error != dos_error::kNone) return error;
  server.notePath = spare;
  ReportNoteBlocked(server, spare);
  return error;
}

void ClearTemporaryNote(Server& server) {
  if (!server.notePath.empty()) DeleteFile(server.notePath);
  server.notePath.clear();
}

namespace {

// Any node can write into the request directory, a note too: only a temporary name of
// a file that this user owns, in a note that is a file of this user, is removed.
bool MayBeOurTemporary(std::string_view temporary) {
  const std::string_view name = SplitAtLastSeparator(temporary).name;
  return name.size() > 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".TMP") &&
         OwnedByThisUser(temporary);
}

}  // namespace

namespace {

// The note at `path` read: the temporary it names removed when it is still the file the
// note describes, then the note.
void RemoveNotedTemporaryAt(const std::string& path) {
  {
    FileIdentity journal;
    if (OrdinaryFileIdentity(path, journal) != dos_error::kNone || !OwnedByThisUser(path)) {
      DeleteFile(path);
      return;
    }
    TextFile note;
    if (note.OpenRead(path) != dos_error::kNone) return;
    note.LimitReading(kLongestNote);
    std::string line;
    // "<device> <inode> <host path>", the path last since it may hold blanks.
    if (note.ReadLine(line)) {
      const std::size_t first = line.find(' ');
      const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
      if (second != std::string::npos) {
        FileIdentity noted;
        noted.device = std::strtoull(line.substr(0, first).c_str(), nullptr, 10);
        noted.inode =
            std::strtoull(line.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
        noted.known = true;
        const std::string temporary = line.substr(second + 1);
        FileIdentity now;
        if (OrdinaryFileIdentity(temporary, now) == dos_error::kNone && now == noted &&
            MayBeOurTemporary(temporary))
          DeleteFile(temporary);
      }
    }
    note.Close();
  }
  DeleteFile(path);
}

}  // namespace

void RemoveNotedTemporary(Server& server) {
  RemoveNotedTemporaryAt(TempJournalPath(server));
  if (const std::string spare = SpareJournalPath(server); !spare.empty())
    RemoveNotedTemporaryAt(spare);
}

}  // namespace tarno
