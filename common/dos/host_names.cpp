#include "common/dos/host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {

// Reads the directory for the entries whose code page 437 form is `name`, exactly or
// ignoring ASCII case; 0 or the DOS error number of the failed read.
int ScanForName(const std::string& dir, std::string_view name, std::vector<std::string>& exact,
                std::vector<std::string>& folded) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    const int err = errno;
    // Searchable but unreadable: the exact name (tried first) was not there.
    if (err == EACCES) return dos_error::kFileNotFound;
    if (err == ENOENT || err == ENOTDIR) return dos_error::kPathNotFound;
    return DosErrorFromErrno(err);  // no descriptor left (4), a drive that does not answer
  }
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    const std::string form = HostNameToCp437(entry);
    if (form == name) {
      exact.emplace_back(entry);
    } else if (EqualsIgnoringAsciiCase(form, name)) {
      folded.emplace_back(entry);
    }
  }
  closedir(d);
  std::sort(exact.begin(), exact.end());
  std::sort(folded.begin(), folded.end());
  return dos_error::kNone;
}

// The exact spelling needs no directory scan: 0 when it is there, else the error that
// ends the look-up early (-1 when a scan must decide).
int ProbeExactSpelling(const std::string& dir, const std::string& spelled) {
  struct stat st;
  if (lstat(JoinHostPath(dir, spelled).c_str(), &st) == 0) return dos_error::kNone;
  const int err = errno;
  if (err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG) return dos_error::kPathNotFound;
  if (err == EACCES) return dos_error::kAccessDenied;
  return -1;
}

}  // namespace

int FindHostEntry(const std::string& directory, std::string_view name, std::string& host_name) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::string spelled = Cp437ToHostName(name);
  if (const int probe = ProbeExactSpelling(dir, spelled); probe >= 0) {
    if (probe == dos_error::kNone) host_name = spelled;
    return probe;
  }
  std::vector<std::string> exact, folded;
  if (const int error = ScanForName(dir, name, exact, folded); error != dos_error::kNone) {
    return error;
  }
  if (!exact.empty()) {
    host_name = exact.front();
  } else if (!folded.empty()) {
    host_name = folded.front();
  } else {
    return dos_error::kFileNotFound;
  }
  return dos_error::kNone;
}

int MatchHostEntries(const std::string& directory, std::string_view name,
                     std::vector<std::string>& matches) {
  matches.clear();
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::string spelled = Cp437ToHostName(name);
  const int probe = ProbeExactSpelling(dir, spelled);
  if (probe > 0) return probe;
  std::vector<std::string> exact, folded;
  if (const int error = ScanForName(dir, name, exact, folded); error != dos_error::kNone) {
    if (probe == dos_error::kNone) matches.push_back(spelled);
    return matches.empty() ? error : dos_error::kNone;
  }
  if (probe == dos_error::kNone) matches.push_back(spelled);
  for (auto* group : {&exact, &folded}) {
    for (std::string& entry : *group) {
      if (entry != spelled) matches.push_back(std::move(entry));
    }
  }
  return matches.empty() ? dos_error::kFileNotFound : dos_error::kNone;
}

}  // namespace tarno
