// SPDX-License-Identifier: MIT
#include "common/dos/dos_path.h"

#include <cstdlib>

#include "common/dos/dos_drives.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

DosPathParts SplitAtLastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsDosSeparator(path[i])) return {path.substr(0, i + 1), path.substr(i + 1)};
  }
  return {{}, path};
}

std::string DirectoryPartOf(std::string_view path) {
  return std::string(SplitAtLastSeparator(path).directory);
}

std::string NamePartOf(std::string_view path) {
  return std::string(SplitAtLastSeparator(path).name);
}

std::string DriveRoot(char letter) {
  if (!IsDriveLetter(letter)) return {};
  char name[] = "TARNO_DRIVE_X";
  name[sizeof(name) - 2] = static_cast<char>(letter & ~0x20);
  const char* value = std::getenv(name);  // read each time: tests and sysops may change it
  if (value == nullptr || *value == '\0') return {};
  std::string root(value);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

HostPath ResolveDosPath(std::string_view dos_path, PathUse use) {
  DrivePath resolved = ResolveOnDrive(dos_path, use);
  if (resolved.error != dos_error::kNone) return {resolved.error, {}};
  HostPath host;
  // An entry of an image has no host file: it is reached through the layer's services.
  host.error = resolved.backEnd->HostFile(resolved.path, host.path);
  return host;
}

}  // namespace tarno
