// SPDX-License-Identifier: MIT
#include "common/dos/host_spelling.h"

#include <cstdlib>

#include "common/dos/dos_drives.h"
#include "common/dos/file_kind.h"
#include "common/dos/host_back_end.h"

namespace tarno {

std::string MountPoint(char letter) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return {};
  char name[] = "TARNO_MOUNT_X";
  name[sizeof(name) - 2] = upper;
  const char* value = std::getenv(name);  // read each time, as the drive map is
  if (value == nullptr || *value == '\0') return {};
  std::string root(value);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

HostSpelling HostSpellingOf(std::string_view dos_path) {
  HostSpelling spelling;
  const DrivePath resolved = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (resolved.error != 0) {
    spelling.error = resolved.error;
    return spelling;
  }
  // A host file stands behind a host drive's paths (held to its tree or not), none
  // behind an image's.
  if (std::string host; resolved.backEnd->HostFile(resolved.path, host) == dos_error::kNone) {
    spelling.path = AbsoluteHostPath(host);
    return spelling;
  }
  // An image: its path of records below the mount point, found there in any case.
  const bool lettered = dos_path.size() >= 2 && dos_path[1] == ':';
  const std::string mount = lettered ? MountPoint(dos_path[0]) : std::string();
  if (mount.empty()) {
    spelling.unmounted = true;
    return spelling;
  }
  std::string candidate = mount;
  if (!resolved.path.empty() && resolved.path != "/") candidate += resolved.path;
  const DrivePath on_host = ResolveOnDrive(candidate, PathUse::kExisting);
  spelling.path = AbsoluteHostPath(
      on_host.error == 0 && on_host.backEnd == ActiveDosDrives().Host() ? on_host.path : candidate);
  return spelling;
}

}  // namespace tarno
