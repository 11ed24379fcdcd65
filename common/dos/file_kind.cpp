#include "common/dos/file_kind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace tarno {

FileFacts HostFileFacts(const std::string& host_path) {
  struct stat st;
  if (stat(host_path.empty() ? "." : host_path.c_str(), &st) != 0) return {};
  FileFacts facts;
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (S_ISREG(st.st_mode))
    facts.kind = FileKind::kRegular;
  else if (S_ISDIR(st.st_mode))
    facts.kind = FileKind::kDirectory;
  else if (S_ISCHR(st.st_mode))
    facts.kind = FileKind::kCharacterDevice;
  else if (S_ISBLK(st.st_mode))
    facts.kind = FileKind::kBlockDevice;
  else if (S_ISFIFO(st.st_mode))
    facts.kind = FileKind::kFifo;
  else
    facts.kind = FileKind::kSocket;
  return facts;
}

std::string AbsoluteHostPath(const std::string& host_path) {
  if (!host_path.empty() && host_path[0] == '/') return host_path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return host_path;
  std::string path(directory);
  if (path != "/") path += '/';
  std::string_view rest = host_path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (rest == ".") rest = {};
  path += rest;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

const char* FileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::kMissing: return "missing";
    case FileKind::kRegular: return "a file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kCharacterDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kSocket: return "a socket";
  }
  return "";
}

}  // namespace tarno
