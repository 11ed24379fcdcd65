// SPDX-License-Identifier: MIT
#include "server/passed_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "common/system/dos_error.h"
#include "common/text/shown_text.h"
#include "server/sysop_reports.h"

namespace tarno {
namespace {

// Undeletable files held open; more are remembered by their identity alone.
constexpr std::size_t kHeldUndeletable = 256;

std::pair<std::uint64_t, std::uint64_t> KeyOf(const FileIdentity& identity) {
  return {identity.device, identity.inode};
}

}  // namespace

void BeginPassNotes(Server& server) { server.passNotes.more.clear(); }

// Ends the pass by turning the counts into lines: five FIFOs give one line from SayPassedOver and
// "and 4 more entries" here. A count of 0 means its only entry has already been said.
void EndPassNotes(Server& server) {
  for (const auto& [kind, more] : server.passNotes.more) {
    if (more == 0) continue;
    server.console.Note("  and " + std::to_string(more) + " more " +
                        (more == 1 ? "entry" : "entries") + " of the same kind: " + kind);
    server.IdleStatusNoted = false;
  }
  server.passNotes.more.clear();
}

void SayPassedOver(Server& server, const std::string& kind, const std::string& line) {
  // The first entry of a kind inserts a count of 0 and is said; later ones find the key and only
  // raise the count.
  auto [at, first] = server.passNotes.more.try_emplace(kind, 0);
  if (!first) {
    ++at->second;
    return;
  }
  server.console.Note(line);
  server.IdleStatusNoted = false;
}

void SayOutOfDescriptors(Server& server, const std::string& what) {
  // Set before the early return, so that ScanRequests sees a shortage that lasts and does not
  // re-arm the warning.
  server.passNotes.outOfDescriptors = true;
  if (server.passNotes.outOfDescriptorsSaid) return;
  server.passNotes.outOfDescriptorsSaid = true;
  ReportWarning(server, what);
}

void NoteUndeletable(Server& server, const FileIdentity& file, int held, const std::string& path,
                     int error) {
  // Without a known identity there is no key to find the file by in a later pass.
  if (!file.known) return;
  auto& files = server.undeletable.files;
  if (files.count(KeyOf(file)) != 0) return;
  // A descriptor for each of a few hundred; past them, by identity alone.
  int kept = -1;
  // A duplicate, because the callers close their own descriptor. While it is open the inode number
  // cannot go to a new file. If fcntl fails, kept is -1 and the identity alone serves.
  if (held >= 0 && files.size() < kHeldUndeletable) kept = fcntl(held, F_DUPFD_CLOEXEC, 0);
  files.emplace(KeyOf(file), kept);
  ReportWarning(server, "cannot delete " + ShownText(path) + ": " +
                            std::string(dos_error::Describe(error)) +
                            "; it is passed over from now on, never served");
}

bool Undeletable(const Server& server, const FileIdentity& identity) {
  return identity.known && server.undeletable.files.count(KeyOf(identity)) != 0;
}

void KeepUndeletable(Server& server, const std::vector<HeldDirectory::Entry>& present) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (const HeldDirectory::Entry& entry : present)
    if (entry.identity.known) seen.insert(KeyOf(entry.identity));
  auto& files = server.undeletable.files;
  for (auto at = files.begin(); at != files.end();) {
    struct stat st;
    // A held file moved to another directory still has a link and stays remembered; one without a
    // descriptor is judged by this listing alone.
    const bool gone = at->second >= 0 ? fstat(at->second, &st) != 0 || st.st_nlink == 0
                                      : seen.count(at->first) == 0;
    if (!gone) {
      ++at;
      continue;
    }
    // The map holds plain descriptor numbers, so erasing an entry without this close would leak
    // one.
    if (at->second >= 0) close(at->second);
    at = files.erase(at);
  }
}

}  // namespace tarno
