// SPDX-License-Identifier: MIT
#include "common/dos/confined_drive.h"

#include "common/dos/drive_reach.h"
#include "common/dos/host_back_end.h"
#include "common/system/dos_error.h"

namespace tarno {

// Wraps a host back-end and holds its results to the real path of the root, resolved once here.
// Stat, IsDirectory and HostFile check a path through Within, OpenRead checks the descriptor it
// has just opened, and Search and Survey pass the root down and get back the paths left out.
// Refused paths all end in Note, which writes to a list owned by the caller, so that list must
// outlive this object.
ConfinedHostBackEnd::ConfinedHostBackEnd(std::shared_ptr<HostBackEnd> host, char letter,
                                         std::string root, LinksNotFollowed& not_followed)
    : host_(std::move(host)),
      letter_(static_cast<char>(letter & ~0x20)),
      root_(std::move(root)),
      realRoot_(RealHostPath(root_)),
      notFollowed_(not_followed) {}

// With letter D and root /srv/d, /srv/d/sub/out is noted as D:\sub\out.
void ConfinedHostBackEnd::Note(const std::string& host_path) const {
  // As a DOS path of the drive: the part below the root, with DOS separators.
  std::string dos(1, letter_);
  dos += ':';
  std::string below =
      host_path.compare(0, root_.size(), root_) == 0 ? host_path.substr(root_.size()) : host_path;
  // The root itself leaves nothing below it and becomes D:\, and a root that ends in a slash
  // leaves a part without its separator.
  if (below.empty() || below[0] != '/') dos += '\\';
  for (char& c : below)
    if (c == '/') c = '\\';
  dos += below;
  // The set drops repeats, while the vector keeps the order in which paths were met.
  if (notFollowed_.seen.insert(dos).second) notFollowed_.paths.push_back(dos);
}

void ConfinedHostBackEnd::NoteAll(const std::vector<std::string>& host_paths) const {
  for (const std::string& path : host_paths) Note(path);
}

bool ConfinedHostBackEnd::Within(const std::string& path) const {
  const std::string real = RealHostPath(path);
  if (real.empty()) return true;  // nothing there: the call itself says so
  if (RealPathWithin(real, realRoot_)) return true;
  Note(path);
  return false;
}

std::string ConfinedHostBackEnd::Join(const std::string& directory, std::string_view name) const {
  return host_->Join(directory, name);
}

int ConfinedHostBackEnd::FindEntry(const std::string& directory, std::string_view name,
                                   std::string& entry_name) {
  return host_->FindEntry(directory, name, entry_name);
}

bool ConfinedHostBackEnd::IsDirectory(const std::string& path) {
  // The host is asked first, so a path that is no directory is never noted.
  return host_->IsDirectory(path) && Within(path);
}

int ConfinedHostBackEnd::Stat(const std::string& path, EntryInfo& info) {
  // The host's own error wins over the refusal. On a refusal info may already be filled, so
  // callers must go by the return value.
  const int error = host_->Stat(path, info);
  if (error != dos_error::kNone) return error;
  return Within(path) ? dos_error::kNone : dos_error::kAccessDenied;
}

int ConfinedHostBackEnd::Search(const std::string& directory, std::string_view pattern,
                                std::uint8_t attribute_mask, std::vector<DirectoryEntry>& entries) {
  std::vector<std::string> outside;
  const LinkReach reach{realRoot_, &outside};
  const int error = host_->Search(directory, pattern, attribute_mask, entries, &reach);
  // Done before the error is returned, so links met by a failed search are noted too.
  NoteAll(outside);
  return error;
}

int ConfinedHostBackEnd::Survey(const std::string& directory, std::uint8_t attribute_mask,
                                std::vector<SurveyedEntry>& entries) {
  std::vector<std::string> outside;
  const LinkReach reach{realRoot_, &outside};
  const int error = host_->Survey(directory, attribute_mask, entries, &reach);
  NoteAll(outside);
  return error;
}

int ConfinedHostBackEnd::OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) {
  std::unique_ptr<FileReader> opened;
  if (const int error = host_->OpenRead(path, opened); error != dos_error::kNone) return error;
  // What was opened is what is checked: no link can be swapped in between.
  if (!RealPathWithin(DescriptorRealPath(opened->HostDescriptor()), realRoot_)) {
    Note(path);
    return dos_error::kAccessDenied;
  }
  // Handed over only after the check; on a refusal the caller's reader stays as it was and the
  // opened one is destroyed.
  reader = std::move(opened);
  return dos_error::kNone;
}

int ConfinedHostBackEnd::HostFile(const std::string& path, std::string& host_path) const {
  if (!Within(path)) return dos_error::kAccessDenied;
  return host_->HostFile(path, host_path);
}

}  // namespace tarno
