#include "server/temp_journal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/dos/file_services.h"
#include "common/dos/text_file.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"

namespace tarno {

std::string TempJournalPath(const Server& server) {
  return server.config.RequestDir.Str() + std::string(kTempJournalName);
}

void NoteTemporary(Server& server, std::string_view temporary, const FileIdentity& identity) {
  const std::string host = HostPathOf(temporary);
  if (host.empty()) return;
  TextFile note;
  if (note.Create(TempJournalPath(server)) != dos_error::kNone) return;
  try {
    note.WriteLine(std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
                   host);
  } catch (const RunTimeError&) {
    // A full disc: the note is incomplete and is read as no note at all.
  }
  note.Close();
}

void ClearTemporaryNote(Server& server) { DeleteFile(TempJournalPath(server)); }

void RemoveNotedTemporary(Server& server) {
  const std::string path = TempJournalPath(server);
  {
    TextFile note;
    if (note.OpenRead(path) != dos_error::kNone) return;
    std::string line;
    // "<device> <inode> <host path>", the path last since it may hold blanks.
    if (note.ReadLine(line)) {
      const std::size_t first = line.find(' ');
      const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
      if (second != std::string::npos) {
        FileIdentity noted;
        noted.device = std::strtoull(line.substr(0, first).c_str(), nullptr, 10);
        noted.inode = std::strtoull(line.substr(first + 1, second - first - 1).c_str(), nullptr, 10);
        noted.known = true;
        const std::string temporary = line.substr(second + 1);
        FileIdentity now;
        if (OrdinaryFileIdentity(temporary, now) == dos_error::kNone && now == noted)
          DeleteFile(temporary);
      }
    }
    note.Close();
  }
  DeleteFile(path);
}

}  // namespace tarno
