// SPDX-License-Identifier: MIT
#include "common/dos/dos_drives.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/dos/image_back_end.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"

namespace tarno {
namespace {

DosDrivesScope* installed = nullptr;  // the scope installed last, see dos_drives.h

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool LooksLikeImageName(const std::string& value) {
  if (value.size() < 4) return false;
  std::string tail = value.substr(value.size() - 4);
  for (char& c : tail) c = static_cast<char>(c | 0x20);
  return tail == ".iso";
}

void ReportImage(char letter, const std::string& image, const std::string& problem) {
  std::fprintf(stderr, "%s: drive %c: image %s: %s\n", program_invocation_short_name,
               static_cast<char>(letter & ~0x20), image.c_str(), problem.c_str());
}

}  // namespace

DosDrives::DosDrives()
    : host_(std::make_shared<HostBackEnd>()), notFollowed_(std::make_unique<LinksNotFollowed>()) {}
DosDrives::~DosDrives() = default;

std::vector<std::string> DosDrives::TakeLinksNotFollowed() {
  std::vector<std::string> paths;
  paths.swap(notFollowed_->paths);
  return paths;
}

DosDrives::Drive DosDrives::ForLetter(char letter) {
  const std::string value = DriveRoot(letter);
  if (value.empty()) return {dos_error::kPathNotFound, nullptr, {}};
  struct stat st;
  if (stat(value.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return Image(letter, value, &st);
    if (!confined_) return {dos_error::kNone, host_, value};
    ConfinedSlot& slot = confinedDrives_[static_cast<std::size_t>((letter & ~0x20) - 'A')];
    // Made again when the variable names another tree; its root resolved then, once.
    if (!slot.backEnd || slot.value != value) {
      slot.value = value;
      slot.backEnd = std::make_shared<ConfinedHostBackEnd>(host_, letter, value, *notFollowed_);
    }
    return {dos_error::kNone, slot.backEnd, value};
  }
  // A missing image is a drive without its disc; a missing directory is a missing path.
  const ImageSlot& slot = images_[static_cast<std::size_t>((letter & ~0x20) - 'A')];
  if ((slot.image && slot.value == value) || LooksLikeImageName(value)) {
    return Image(letter, value, nullptr);
  }
  return {dos_error::kNone, host_, value};
}

DosDrives::Drive DosDrives::Image(char letter, const std::string& value, const struct stat* st) {
  ImageSlot& slot = images_[static_cast<std::size_t>((letter & ~0x20) - 'A')];
  const bool same =
      slot.image && slot.value == value &&
      (st == nullptr ? slot.dev == 0 && slot.ino == 0
                     : slot.dev == st->st_dev && slot.ino == st->st_ino &&
                           slot.mtime.tv_sec == st->st_mtim.tv_sec &&
                           slot.mtime.tv_nsec == st->st_mtim.tv_nsec && slot.size == st->st_size);
  if (!same) {
    // Another disc in the changer: opened anew, and what was wrong said once.
    slot = ImageSlot{};
    slot.value = value;
    slot.image = true;
    std::string problem;
    if (st == nullptr) {
      slot.error = dos_error::kDriveNotReady;
      problem = std::string("cannot be read (") + std::strerror(ENOENT) + ")";
    } else {
      slot.dev = st->st_dev;
      slot.ino = st->st_ino;
      slot.mtime = st->st_mtim;
      slot.size = st->st_size;
      slot.volume = ReadVolumeIdentity(value);
      std::shared_ptr<ImageBackEnd> image;
      slot.error = ImageBackEnd::Open(value, image, problem);
      slot.backEnd = std::move(image);
    }
    if (slot.error != dos_error::kNone) ReportImage(letter, value, problem);
  }
  if (slot.error != dos_error::kNone) return {slot.error, nullptr, {}};
  return {dos_error::kNone, slot.backEnd, "/"};
}

bool DosDrives::DiscChanged(char letter, std::string& now) {
  now.clear();
  if (!IsDriveLetter(letter)) return false;
  ImageSlot& slot = images_[static_cast<std::size_t>((letter & ~0x20) - 'A')];
  if (!slot.image || slot.value != DriveRoot(letter)) return false;
  // A drive that gives no disc now (none in it, one still spinning up) changes nothing
  // yet: the next use fails as it is, or finds the disc again.
  const VolumeIdentity volume = ReadVolumeIdentity(slot.value);
  if (!volume.known || volume == slot.volume) return false;
  now = VolumeName(volume);
  // Opened anew at the next use: its directories, its open image and what was said of
  // it all go.
  slot = ImageSlot{};
  return true;
}

DosDrives& ActiveDosDrives() {
  if (installed != nullptr) return installed->drives_;
  static DosDrives fallback;
  return fallback;
}

DosDrivesScope::DosDrivesScope(DosDrives& drives) : drives_(drives), previous_(installed) {
  installed = this;
}

DosDrivesScope::~DosDrivesScope() {
  if (installed == this) {
    installed = previous_;
    return;
  }
  for (DosDrivesScope* scope = installed; scope != nullptr; scope = scope->previous_) {
    if (scope->previous_ == this) {
      scope->previous_ = previous_;
      return;
    }
  }
}

DrivePath ResolveOnDrive(std::string_view dos_path, PathUse use) {
  // A NUL cuts nothing: the path as a whole names no file.
  if (dos_path.find('\0') != std::string_view::npos) return {dos_error::kPathNotFound, {}, {}};

  DosDrives& drives = ActiveDosDrives();
  std::shared_ptr<DriveBackEnd> back_end;
  std::string base;       // "" is the current directory
  bool relative = false;  // ".." may then climb above the start
  std::string_view rest;
  if (dos_path.size() >= 2 && dos_path[1] == ':' && IsDriveLetter(dos_path[0])) {
    DosDrives::Drive drive = drives.ForLetter(dos_path[0]);
    if (drive.error != dos_error::kNone) return {drive.error, {}, {}};
    back_end = std::move(drive.backEnd);
    base = std::move(drive.root);
    rest = dos_path.substr(2);  // "C:NAME" has no current directory per drive: the root
  } else if (!dos_path.empty() && IsDosSeparator(dos_path[0])) {
    back_end = drives.Host();
    base = "/";
    rest = dos_path.substr(1);
  } else {
    if (dos_path.empty()) return {dos_error::kFileNotFound, {}, {}};
    back_end = drives.Host();
    relative = true;
    rest = dos_path;
  }

  auto fail = [&back_end](int error) { return DrivePath{error, back_end, {}, false}; };
  bool by_other_name = false;
  std::vector<std::string_view> components;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = start;
    while (end < rest.size() && !IsDosSeparator(rest[end])) ++end;
    // Blanks at the end of a name are not part of it, as DOS had it.
    const std::string_view component = TrimTrailingBlanks(rest.substr(start, end - start));
    if (!component.empty()) components.push_back(component);
    start = end + 1;
  }
  const bool names_directory = !rest.empty() && IsDosSeparator(rest.back());

  std::vector<std::string> parts;
  auto joined = [&] {
    std::string out = base;
    for (const std::string& part : parts) out = back_end->Join(out, part);
    return out;
  };
  std::string here = base;  // the back-end path of parts
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    if (component == ".") continue;
    if (component == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (relative) {
        parts.emplace_back("..");
      }  // at a root, ".." stays there as in DOS
      here = joined();
      continue;
    }
    std::string entry_name;
    int result = back_end->FindEntry(here, component, entry_name);
    if (result == dos_error::kFileNotFound &&
        back_end->FindOtherName(here, component, entry_name) == dos_error::kNone) {
      result = dos_error::kNone;
      by_other_name = true;
    }
    if (result == dos_error::kNone) {
      here = back_end->Join(here, entry_name);
      parts.push_back(std::move(entry_name));
      continue;
    }
    // A directory on the way that is not there is 3; one that may not be searched or
    // read (5, or 4 with no descriptor left) says so.
    if (!last) return fail(result == dos_error::kFileNotFound ? dos_error::kPathNotFound : result);
    if (use == PathUse::kCreate && !names_directory &&
        (result == dos_error::kFileNotFound || result == dos_error::kAccessDenied)) {
      // A new file gets the name as the program spelled it; an unreadable directory
      // leaves the open to tell whether it may be created.
      here = back_end->Join(here, Cp437ToHostName(component));
      parts.push_back(Cp437ToHostName(component));
      continue;
    }
    return fail(result == dos_error::kFileNotFound && names_directory ? dos_error::kPathNotFound
                                                                      : result);
  }

  std::string path = here;
  if (path.empty()) path = ".";
  if ((names_directory || parts.empty()) && !back_end->IsDirectory(path)) {
    if (use == PathUse::kExisting || names_directory) return fail(dos_error::kPathNotFound);
  }
  return {dos_error::kNone, std::move(back_end), std::move(path), by_other_name};
}

std::string OtherSpelling(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !IsDriveLetter(dos_path[0]))
    return std::string(dos_path);
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (resolved.error != dos_error::kNone) return std::string(dos_path);
  const std::string spelled = resolved.backEnd->OtherSpelling(resolved.path);
  if (spelled.empty()) return std::string(dos_path);
  std::string out(dos_path.substr(0, 2));
  for (char c : spelled) out.push_back(c == '/' ? '\\' : c);
  if (IsDosSeparator(dos_path.back()) && out.back() != '\\') out.push_back('\\');
  return out;
}

DriveBackEnd::Naming DriveNaming(std::string_view dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !IsDriveLetter(dos_path[0])) return {};
  const DosDrives::Drive drive = ActiveDosDrives().ForLetter(dos_path[0]);
  if (drive.error != dos_error::kNone || drive.backEnd == nullptr) return {};
  return drive.backEnd->Names();
}

HostPath ResolveForWriting(std::string_view dos_path, PathUse use) {
  DrivePath resolved = ResolveOnDrive(dos_path, use);
  if (resolved.backEnd != nullptr && resolved.backEnd->ReadOnly()) {
    return {dos_error::kAccessDenied, {}};
  }
  if (resolved.error != dos_error::kNone) return {resolved.error, {}};
  HostPath host;
  host.error = resolved.backEnd->HostFile(resolved.path, host.path);
  return host;
}

}  // namespace tarno
