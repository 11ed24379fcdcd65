// SPDX-License-Identifier: MIT
#include "common/dos/host_names.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/system/dos_error.h"
#include "common/text/code_page_437.h"

namespace tarno {

std::string HostNameToCp437(std::string_view host_name) {
  for (char c : host_name) {
    if (static_cast<unsigned char>(c) >= 0x80) return Utf8ToCp437(host_name, '_');
  }
  return std::string(host_name);  // plain ASCII, the usual case
}

std::string Cp437ToHostName(std::string_view dos_name) {
  std::string out;
  out.reserve(dos_name.size());
  for (char c : dos_name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);  // control codes stay bytes: the host allows them in names
      continue;
    }
    // Only the high half is re-encoded; Cp437ToUtf8 would also turn 1..31 into glyphs.
    out.append(Cp437ToUtf8(std::string_view(&c, 1)));
  }
  return out;
}

int DosErrorAt(int host_errno, const std::string& host_path, bool writing) {
  if (host_errno == ENOENT) {
    std::size_t slash = host_path.rfind('/');
    std::string directory =
        slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return dos_error::kPathNotFound;
    }
    return dos_error::kFileNotFound;
  }
  return DosErrorFromErrno(host_errno, writing);
}

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string out = directory;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace tarno
