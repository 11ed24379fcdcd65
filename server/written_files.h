// SPDX-License-Identifier: MIT
#pragma once
// When a file that another program writes (a node's request, the command file) is
// written and may be read: at once when its first lines each end with a line end, so
// the writer has written them whole; otherwise only once it has stayed as it was for
// two seconds, so a writer that writes its lines in order, pausing less than that,
// is never read half. No lock, lease or rename of the writer's is needed.

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "common/dos/drive_back_end.h"
#include "common/dos/file_kind.h"

namespace tarno {

// How long a file that is not written whole must stay as it is before it is read.
inline constexpr std::int64_t kSettleMilliseconds = 2000;
// How many bytes of a file are looked at for its lines: more is never needed for the
// few short lines of a request or a command file.
inline constexpr std::size_t kWrittenLinesLookedAt = 64 * 1024;

// True when the first `lines` lines of text each end with a line end (CR, LF or CR
// LF); a Ctrl-Z ends the text, as on reading.
bool LinesWritten(std::string_view text, int lines);

// What is seen of a file from one look to the next: a change of any of them is a write
// (another file under the name is one too, where the host tells which file it is).
struct FileLook {
  FileIdentity identity;
  std::uint64_t size = 0;
  struct timespec lastWrite {};
  bool operator==(const FileLook& other) const {
    return identity.known == other.identity.known &&
           (!identity.known || identity == other.identity) && size == other.size &&
           lastWrite.tv_sec == other.lastWrite.tv_sec &&
           lastWrite.tv_nsec == other.lastWrite.tv_nsec;
  }
};

// The first bytes of an open file (up to kWrittenLinesLookedAt) and what it looks like,
// the file read again from its start afterwards: 0, or the DOS error of the read.
int LookAtFile(FileReader& file, std::string& bytes, FileLook& look);

// The files not yet written whole, by name, each with how it looked when first seen so
// and since when (a clock's monotonic milliseconds).
class SettlingFiles {
 public:
  // True when the file may be read now: its first `lines` lines are written, or it has
  // looked the same for kSettleMilliseconds. Otherwise it is remembered as it looks.
  bool MayRead(const std::string& name, const FileLook& look, bool lines_written, std::int64_t now);
  // The files no longer there are forgotten: only those of `present` are kept.
  void KeepOnly(const std::set<std::string>& present);
  bool Waiting(const std::string& name) const { return files_.count(name) != 0; }

 private:
  struct Seen {
    FileLook look;
    std::int64_t since = 0;
  };
  std::map<std::string, Seen> files_;
};

}  // namespace tarno
