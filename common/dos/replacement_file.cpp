// SPDX-License-Identifier: MIT
#include "common/dos/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/dos/dos_path.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// A path without a slash gives ".", so the result can be opened as a directory: "OUT.TXT" gives
// ".", "/OUT.TXT" gives "/", "/a/OUT.TXT" gives "/a".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target of a link, so that the link keeps pointing at the new file.
std::string FollowLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  if (realpath(path.c_str(), target) == nullptr) return path;  // a dangling link is replaced
  return target;
}

// The temporaries of this output that a killed run left beside it: ".NAME.tarno-<pid>-<n>"
// of this user, whose process is gone. A running program's temporary is never touched.
void RemoveLeftTemporaries(const std::string& directory, const std::string& base) {
  const std::string prefix = "." + base + ".tarno-";
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // For NAME "OUT.TXT", ".OUT.TXT.tarno-123-0" leaves "123-0" here: the dash is at 3 and the
    // process number is "123".
    if (dash == 0 || dash == std::string_view::npos) continue;
    const std::string pid_text(rest.substr(0, dash));
    char* end = nullptr;
    const long pid = std::strtol(pid_text.c_str(), &end, 10);
    // Zero and negative numbers must not reach kill(), which takes them for process groups; a
    // number too long for a long comes back as LONG_MAX and is dropped by the INT_MAX test.
    if (*end != '\0' || pid <= 0 || pid > INT_MAX) continue;
    // Signal 0 sends nothing and only asks whether the process exists. EPERM also means that it
    // does, so ESRCH alone marks a temporary as left over; this process's own temporaries stay
    // too.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid()) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Best effort: a failed open or fsync is not reported, so the commit goes on without it.
void SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int BeginReplacement(std::string_view dos_path, Replacement& replacement) {
  // Cleared first, so an error return leaves nothing pending. A temporary still named here would
  // be forgotten, not deleted.
  replacement = {};
  const HostPath host = ResolveDosPath(dos_path, PathUse::kCreate);
  if (host.error != dos_error::kNone) return host.error;
  const std::string final_path = FollowLink(host.path.empty() ? "." : host.path);
  struct stat st;
  const bool exists = stat(final_path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (!S_ISCHR(st.st_mode)) return dos_error::kAccessDenied;
    replacement.finalPath = final_path;
    replacement.direct = true;
    return dos_error::kNone;
  }

  RemoveLeftTemporaries(DirectoryOf(final_path), BaseName(final_path));
  const std::string stem = DirectoryOf(final_path) + "/." + BaseName(final_path) + ".tarno-" +
                           std::to_string(getpid()) + "-";
  // The process number keeps programs apart, the attempt number the outputs of one program: if
  // "-0" is taken, O_EXCL fails with EEXIST and "-1" is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt);
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      // Only the name is claimed here; the empty file is opened again by its path for the writing.
      close(fd);
      replacement.finalPath = final_path;
      replacement.temporaryPath = std::move(candidate);
      return dos_error::kNone;
    }
    if (errno == EEXIST || errno == EINTR) continue;
    if ((errno == EACCES || errno == EPERM) && exists) {
      // A directory that takes no new file, holding a file that may be written: the
      // file is written in place, as before, rather than not at all.
      replacement.finalPath = final_path;
      replacement.direct = true;
      return dos_error::kNone;
    }
    return errno == ENOENT || errno == ENOTDIR ? dos_error::kPathNotFound
                                               : DosErrorFromErrno(errno, true);
  }
  return dos_error::kAccessDenied;
}

int CommitReplacement(Replacement& replacement) {
  // A direct output has no temporary, so committing it succeeds with nothing to do, as does a
  // second commit.
  if (!replacement.Pending()) return dos_error::kNone;
  struct stat old_file;
  if (stat(replacement.finalPath.c_str(), &old_file) == 0)
    chmod(replacement.temporaryPath.c_str(), old_file.st_mode & 07777);
  // The data must be on the disc before the rename, or a crash could leave the final name on an
  // incomplete file.
  SyncPath(replacement.temporaryPath, O_RDONLY);
  if (rename(replacement.temporaryPath.c_str(), replacement.finalPath.c_str()) != 0)
    return DosErrorFromErrno(errno, true);
  // The rename is a change to the directory, so the directory is synced as well to make the new
  // name last.
  SyncPath(DirectoryOf(replacement.finalPath), O_RDONLY | O_DIRECTORY);
  // Cleared only after a successful rename: a failed one leaves the temporary for
  // DiscardReplacement to delete, and a discard after success does nothing.
  replacement.temporaryPath.clear();
  return dos_error::kNone;
}

void DiscardReplacement(Replacement& replacement) {
  if (!replacement.Pending()) return;
  unlink(replacement.temporaryPath.c_str());
  replacement.temporaryPath.clear();
}

}  // namespace tarno
