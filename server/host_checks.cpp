// SPDX-License-Identifier: MIT
#include "server/host_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/dos/host_directory_lock.h"

namespace tarno {

std::string LockDirectoryNote() {
  return "the lock directory is TARNO_LOCK_DIR, else /run/tarno, made at boot by "
         "systemd-tmpfiles from tarnoreq's tmpfiles.d file";
}

// An empty answer from LockDirectoryProblem is passed on as it is, since empty means fit; the
// prefix and the note are added only to a real problem.
std::string LockDirectoryCheck() {
  const std::string problem = LockDirectoryProblem(HostLockDirectory());
  return problem.empty() ? problem : "lock directory " + problem + " (" + LockDirectoryNote() + ")";
}

namespace {

constexpr const char* kPackageStateDirectory = "/var/lib/tarno";

// Making a name in a directory takes both write and search permission. AT_EACCESS tests the
// effective user, the one the kernel goes by when a file is created, where a plain access() would
// test the real one.
bool Usable(const std::string& directory) {
  struct stat st;
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Each directory of an absolute path made, mode 0700, where it is missing.
void MakeDirectories(const std::string& path) {
  // The search starts at 1 to step over the root slash: "/home/u/x" makes "/home", then "/home/u",
  // then the whole path. The mkdir results are ignored, as a directory that exists fails too; a
  // path still missing shows up at the stat in StateDirectoryCheck.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
    // This must come before the loop's step: npos + 1 wraps to 0, and the search would begin
    // again.
    if (slash == std::string::npos) return;
  }
}

}  // namespace

std::string RequestDirectoryWarning(const std::string& host_directory) {
  struct stat st;
  if (stat(host_directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  // In a sticky directory a file can be deleted by its own owner or the directory's owner, so a
  // directory of this user's needs no warning.
  if ((st.st_mode & S_ISVTX) == 0 || st.st_uid == geteuid()) return {};
  char mode[8];
  // The mask drops the file type bits and keeps the sticky bit, so /tmp shows as 1777.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "request directory " + host_directory + ": mode " + mode +
         " with the sticky bit, and not this user's: requests of other users cannot be deleted "
         "there, so each is served once and then passed over (chmod -t, or give the directory to "
         "the server's user)";
}

std::string HardLinksWarning(const std::string& setting) {
  const int fd = open(setting.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char value = '1';
  const ssize_t got = read(fd, &value, 1);
  close(fd);
  if (got != 1 || value != '0') return {};
  return "fs.protected_hardlinks is 0: any local user may give a file of the server's user a "
         "second name; request files and sources of more than one name on a drive others may "
         "write are passed over or refused (sysctl fs.protected_hardlinks=1 mends it)";
}

std::string StateDirectory(bool make_missing) {
  if (const char* named = std::getenv("TARNO_STATE_DIR"); named != nullptr && *named != '\0')
    return named;
  // A package directory that exists but is not writable by this user is passed over too.
  if (Usable(kPackageStateDirectory)) return kPackageStateDirectory;
  std::string own;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    own = std::string(xdg) + "/tarno";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    own = std::string(home) + "/.local/state/tarno";
  } else {
    // With no absolute home to fall back on, the package directory is named although Usable
    // refused it, so StateDirectoryCheck has a path to report on.
    return kPackageStateDirectory;
  }
  if (make_missing) MakeDirectories(own);
  return own;
}

std::string StateDirectoryCheck(bool make_missing) {
  const std::string dir = StateDirectory(make_missing);
  const auto problem = [&dir](const std::string& what) {
    return "state directory " + dir + ": " + what +
           " (TARNO_STATE_DIR, else /var/lib/tarno, made by the package)";
  };
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return problem(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return problem("not a directory");
  // Whoever may make names there may forge the note of a temporary.
  if ((st.st_mode & S_IWOTH) != 0) return problem("every user may write into it");
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return problem("it belongs to user " + std::to_string(st.st_uid));
  // With the sticky bit, group members may add names but not remove or rename another user's.
  if ((st.st_mode & S_IWGRP) != 0 && (st.st_mode & S_ISVTX) == 0)
    return problem("its group may replace the notes in it (no sticky bit)");
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return problem("this user may not write into it");
  return {};
}

}  // namespace tarno
