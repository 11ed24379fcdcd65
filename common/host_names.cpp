/*
 * Translates file names between code page 437 and the host's UTF-8, and finds which directory
 * entry a DOS name means. FindHostEntry first tries the name as Cp437ToHostName spells it, then
 * scans the directory and compares the HostNameToCp437 form of each entry, because that conversion
 * can lose characters and letter case may differ. Failures come back as DOS error numbers, and no
 * state is kept between calls.
 */
#include "common/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/code_page_437.h"
#include "common/file_services.h"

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
  // ENOENT does not tell a missing file from a missing directory, so the parent is checked: for
  // "a/b/c" that is "a/b", for "/c" it is "/", and for "c" it is ".".
  if (host_errno == ENOENT) {
    std::size_t slash = host_path.rfind('/');
    std::string directory =
        slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
    return 2;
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

int FindHostEntry(const std::string& directory, std::string_view name, std::string& host_name) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::string spelled = Cp437ToHostName(name);

  // The exact spelling needs no directory scan.
  struct stat st;
  std::string candidate = JoinHostPath(dir, spelled);
  if (lstat(candidate.c_str(), &st) == 0) {
    host_name = spelled;
    return 0;
  }
  // Kept at once, before another call can overwrite errno. ENOENT is not returned here: it leads
  // to the scan.
  int err = errno;
  if (err == ENOTDIR || err == ELOOP) return 3;
  if (err == EACCES) return 5;
  if (err == ENAMETOOLONG) return 3;

  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    err = errno;
    if (err == EACCES) return 2;  // searchable but unreadable: the exact name was not there
    if (err == ENOENT || err == ENOTDIR) return 3;
    return DosErrorFromErrno(err);  // no descriptor left (4), a drive that does not answer
  }
  bool found_exact = false;
  bool found = false;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    std::string form = HostNameToCp437(entry);
    // The smallest name wins, so the result does not depend on readdir's order; an exact form
    // replaces a match that differs in case.
    if (form == name) {
      if (!found_exact || entry < best) best = std::string(entry);
      found_exact = found = true;
    } else if (!found_exact && EqualsIgnoringAsciiCase(form, name)) {
      // With "Read.me" and "read.me" present, "READ.ME" finds "Read.me", since 'R' sorts before
      // 'r'.
      if (!found || entry < best) best = std::string(entry);
      found = true;
    }
  }
  closedir(d);
  if (!found) return 2;
  host_name = best;
  return 0;
}

}  // namespace tarno
