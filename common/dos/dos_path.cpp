#include "common/dos/dos_path.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/text/blanks.h"

namespace tarno {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDirectory(const std::string& host) {
  struct stat st;
  return stat(host.empty() ? "." : host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinParts(const std::string& base, const std::vector<std::string>& parts) {
  std::string out = base;
  for (const std::string& part : parts) out = JoinHostPath(out, part);
  return out;
}

}  // namespace

DosPathParts SplitAtLastSeparator(std::string_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (IsDosSeparator(path[i])) return {path.substr(0, i + 1), path.substr(i + 1)};
  }
  return {{}, path};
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
  // DOS took its paths as ASCIIZ strings: a NUL ends the path.
  if (auto nul = dos_path.find('\0'); nul != std::string_view::npos) {
    dos_path = dos_path.substr(0, nul);
  }

  std::string base;       // "" is the current directory
  bool relative = false;  // ".." may then climb above the start
  std::string_view rest;
  if (dos_path.size() >= 2 && dos_path[1] == ':' && IsDriveLetter(dos_path[0])) {
    base = DriveRoot(dos_path[0]);
    if (base.empty()) return {dos_error::kPathNotFound, {}};
    rest = dos_path.substr(2);  // "C:NAME" has no current directory per drive: the root
  } else if (!dos_path.empty() && IsDosSeparator(dos_path[0])) {
    base = "/";
    rest = dos_path.substr(1);
  } else {
    if (dos_path.empty()) return {dos_error::kFileNotFound, {}};
    relative = true;
    rest = dos_path;
  }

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
      continue;
    }
    std::string host_name;
    int result = FindHostEntry(JoinParts(base, parts), component, host_name);
    if (result == dos_error::kNone) {
      parts.push_back(std::move(host_name));
      continue;
    }
    // A directory on the way that is not there is 3; one that may not be searched or
    // read (5, or 4 with no descriptor left) says so.
    if (!last) return {result == dos_error::kFileNotFound ? dos_error::kPathNotFound : result, {}};
    if (use == PathUse::kCreate && !names_directory &&
        (result == dos_error::kFileNotFound || result == dos_error::kAccessDenied)) {
      // A new file gets the name as the program spelled it; an unreadable directory
      // leaves the open to tell whether it may be created.
      parts.push_back(Cp437ToHostName(component));
      continue;
    }
    return {
        result == dos_error::kFileNotFound && names_directory ? dos_error::kPathNotFound : result,
        {}};
  }

  std::string host = JoinParts(base, parts);
  if (host.empty()) host = ".";
  if ((names_directory || parts.empty()) && !IsDirectory(host)) {
    if (use == PathUse::kExisting || names_directory) return {dos_error::kPathNotFound, {}};
  }
  return {dos_error::kNone, host};
}

}  // namespace tarno
