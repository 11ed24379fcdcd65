// SPDX-License-Identifier: MIT
#include "server/temp_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/dos/dos_path.h"
#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"
#include "server/server_files.h"

namespace tarno {
namespace {

// One line: two numbers and a host path.
constexpr std::uint64_t kLongestNote = 8 * 1024;

}  // namespace

std::string TempJournalPath(const Server& server) {
  return server.config.RequestDir.Str() + std::string(kTempJournalName);
}

int NoteTemporary(Server& server, std::string_view host_path, const FileIdentity& identity) {
  if (host_path.empty()) return dos_error::kPathNotFound;
  // The note is a new file of our own: a link or file that a node put under its name
  // in the request directory is removed, never written through. A note that a full
  // disc cut short is removed again.
  const std::string path = TempJournalPath(server);
  DeleteFile(path);
  const int error =
      WriteNewFile(path, std::to_string(identity.device) + " " + std::to_string(identity.inode) +
                             " " + std::string(host_path) + "\r\n");
  if (error != dos_error::kNone) DeleteFile(path);
  return error;
}

void ClearTemporaryNote(Server& server) { DeleteFile(TempJournalPath(server)); }

namespace {

// Any node can write into the request directory, a note too: only a temporary name of
// a file that this user owns, in a note that is a file of this user, is removed.
bool MayBeOurTemporary(std::string_view temporary) {
  const std::string_view name = SplitAtLastSeparator(temporary).name;
  return name.size() > 4 && EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".TMP") &&
         OwnedByThisUser(temporary);
}

}  // namespace

void RemoveNotedTemporary(Server& server) {
  const std::string path = TempJournalPath(server);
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

}  // namespace tarno
