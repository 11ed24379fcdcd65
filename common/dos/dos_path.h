// SPDX-License-Identifier: MIT
#pragma once
// DOS paths on the host: drive letters through TARNO_DRIVE_<L>, "\" or "/" as
// separators, every component found case-insensitively (exact match first, else the
// first entry in byte order that equals it ignoring ASCII case, compared in the host
// name's code page 437 form), blanks at a component's end dropped, "." and "..".

#include <string>
#include <string_view>

namespace tarno {

// DOS took "/" as a separator as well as "\".
constexpr bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

// A path cut at its last separator: the directory keeps the separator ("C:\NODE1\"),
// the name is what follows it; without a separator the directory is empty.
struct DosPathParts {
  std::string_view directory;
  std::string_view name;
};
DosPathParts SplitAtLastSeparator(std::string_view path);
// The two parts as texts: "C:\NODE1\" and "ARCHIVE.ZIP" of "C:\NODE1\ARCHIVE.ZIP"; the
// directory is "" and the name all of the path when it has no separator.
std::string DirectoryPartOf(std::string_view path);
std::string NamePartOf(std::string_view path);

struct HostPath {
  int error = 0;     // 0, or the DOS error number (2 file not found, 3 path not found)
  std::string path;  // the host path when error is 0
};

enum class PathUse {
  kExisting,  // every component must exist; a missing last component gives 2
  kCreate,    // the directories must exist; a missing last component keeps the name as spelled
};

// The host directory of a drive letter (either case), or empty when it has no mapping.
std::string DriveRoot(char letter);

// Resolves a DOS path to the host path it names. A path holding a NUL is 3 (it names
// nothing, never the file before the NUL). On an image drive no host file stands
// behind a name: an entry that is there gives 5 (the layer's own services read it).
HostPath ResolveDosPath(std::string_view dos_path, PathUse use);

}  // namespace tarno
