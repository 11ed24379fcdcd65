#include "common/dos/dos_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/dos_time.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// One part (name or extension) against its pattern part: "?" takes one character,
// or nothing once the part has run out; "*" takes the rest of the part.
bool PartMatch(std::string_view pattern, std::string_view part) {
  std::size_t j = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (j < part.size()) ++j;
      continue;
    }
    if (j >= part.size() || UpperAscii(p) != UpperAscii(part[j])) return false;
    ++j;
  }
  return j == part.size();
}

void SplitAtLastDot(std::string_view text, std::string_view& name, std::string_view& extension) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    name = text;
    extension = {};
  } else {
    name = text.substr(0, dot);
    extension = text.substr(dot + 1);
  }
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::string_view pattern_name, pattern_extension, name_name, name_extension;
  SplitAtLastDot(pattern, pattern_name, pattern_extension);
  SplitAtLastDot(name, name_name, name_extension);
  return PartMatch(pattern_name, name_name) && PartMatch(pattern_extension, name_extension);
}

const DirectoryEntry& DirectorySearch::Current() const {
  static const DirectoryEntry none;
  return index_ < entries_.size() ? entries_[index_] : none;
}

int DirectorySearch::FindFirst(std::string_view dos_pattern, std::uint8_t attribute_mask) {
  entries_.clear();
  index_ = 0;
  if (auto nul = dos_pattern.find('\0'); nul != std::string_view::npos) {
    dos_pattern = dos_pattern.substr(0, nul);
  }

  // The directory part ends at the last separator, or after a bare drive ("C:*.*").
  const DosPathParts parts = SplitAtLastSeparator(dos_pattern);
  std::string directory(parts.directory);
  std::string_view pattern = parts.name;
  if (directory.empty() && dos_pattern.size() >= 2 && dos_pattern[1] == ':') {
    directory.assign(dos_pattern.substr(0, 2));
    pattern = dos_pattern.substr(2);
  }
  pattern = TrimTrailingBlanks(pattern);

  std::string host_directory = ".";
  if (!directory.empty()) {
    HostPath host = ResolveDosPath(directory, PathUse::kExisting);
    if (host.error != dos_error::kNone) {
      return host.error == dos_error::kFileNotFound ? dos_error::kPathNotFound : host.error;
    }
    host_directory = host.path;
  }
  DIR* dir = opendir(host_directory.c_str());
  if (dir == nullptr) {
    const int number = DosErrorFromErrno(errno);
    return number == dos_error::kFileNotFound ? dos_error::kPathNotFound : number;
  }
  if (pattern.empty()) {
    closedir(dir);
    return dos_error::kFileNotFound;
  }

  // Which of hidden, system and directory entries the mask lets through (DOS always
  // gives ordinary files; volume labels do not exist here).
  const std::uint8_t special =
      dos_attribute::kHidden | dos_attribute::kSystem | dos_attribute::kDirectory;
  const std::uint8_t refused = special & static_cast<std::uint8_t>(~attribute_mask);
  while (dirent* e = readdir(dir)) {
    std::string_view host_name(e->d_name);
    if (host_name == "." || host_name == "..") continue;
    std::string name = HostNameToCp437(host_name);
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st;
    if (stat(JoinHostPath(host_directory, host_name).c_str(), &st) != 0) continue;  // dangling link
    std::uint8_t attributes = 0;
    if (S_ISDIR(st.st_mode)) {
      attributes |= dos_attribute::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      attributes |= dos_attribute::kArchive;
    } else {
      continue;  // devices, FIFOs and sockets are nothing a DOS directory held
    }
    if ((st.st_mode & 0222) == 0) attributes |= dos_attribute::kReadOnly;
    if (host_name[0] == '.') attributes |= dos_attribute::kHidden;
    if ((attributes & refused) != 0) continue;
    DirectoryEntry entry;
    entry.name = std::move(name);
    entry.hostName = std::string(host_name);
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.dosTime = PackDosTime(st.st_mtime);
    entry.attributes = attributes;
    entries_.push_back(std::move(entry));
  }
  closedir(dir);
  if (entries_.empty()) return dos_error::kFileNotFound;
  std::sort(entries_.begin(), entries_.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return a.name != b.name ? a.name < b.name : a.hostName < b.hostName;
  });
  return dos_error::kNone;
}

int DirectorySearch::FindNext() {
  if (index_ >= entries_.size()) return dos_error::kNoMoreFiles;
  ++index_;
  return index_ < entries_.size() ? dos_error::kNone : dos_error::kNoMoreFiles;
}

}  // namespace tarno
