// SPDX-License-Identifier: MIT
#include "server/written_files.h"

#include <algorithm>

#include "common/system/dos_error.h"

namespace tarno {

// Decides whether a file that another program writes can be read yet, from its first bytes and
// from its identity, size and write time. One look fills both the bytes and the FileLook and
// rewinds the file; the ended lines are counted in those bytes, and the answer goes with the look
// to the settling table. That table holds only names still waiting: a name leaves it once it may
// be read or is no longer present.
bool LinesWritten(std::string_view text, int lines) {
  constexpr char kCtrlZ = 26;
  // Without a Ctrl-Z, find gives npos, which min turns into the whole length.
  text = text.substr(0, std::min(text.find(kCtrlZ), text.size()));
  int ended = 0;
  for (std::size_t at = 0; at < text.size() && ended < lines; ++at) {
    // CR LF is one line end; CR alone and LF alone are one each.
    if (text[at] == '\r' || text[at] == '\n') ++ended;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  return ended >= lines;
}

int LookAtFile(FileReader& file, std::string& bytes, FileLook& look) {
  EntryInfo info;
  if (const int error = file.Info(info); error != dos_error::kNone) return error;
  look.identity = DescriptorIdentity(file.HostDescriptor());
  look.size = info.size;
  look.lastWrite = info.lastWrite;
  bytes.resize(kWrittenLinesLookedAt);
  std::size_t have = 0;
  // A read may give fewer bytes than asked for; only zero bytes mean the end.
  while (have < bytes.size()) {
    std::size_t got = 0;
    if (const int error = file.Read(bytes.data() + have, bytes.size() - have, got);
        error != dos_error::kNone)
      return error;
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return file.Rewind();
}

bool SettlingFiles::MayRead(const std::string& name, const FileLook& look, bool lines_written,
                            std::int64_t now) {
  if (lines_written) {
    files_.erase(name);
    return true;
  }
  // A name already there keeps its old look and start time; now is stored only for a new one.
  auto [at, added] = files_.try_emplace(name, Seen{look, now});
  if (added) return false;
  if (!(at->second.look == look)) {
    at->second = {look, now};  // written meanwhile: the two seconds begin again
    return false;
  }
  if (now - at->second.since < kSettleMilliseconds) return false;
  files_.erase(at);
  return true;
}

void SettlingFiles::KeepOnly(const std::set<std::string>& present) {
  std::erase_if(files_, [&](const auto& file) { return present.count(file.first) == 0; });
}

}  // namespace tarno
