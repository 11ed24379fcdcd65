// SPDX-License-Identifier: MIT
#include "common/dos/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>

#include "common/dos/dos_path.h"
#include "common/system/dos_error.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarno {
namespace {

constexpr std::string_view kTemporaryMark = ".tarno-";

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

using Leftovers = std::multimap<std::string, std::string>;

// The temporaries a run left in `directory`: ".NAME.tarno-<pid>-<n>", by NAME.
Leftovers ReadLeftovers(const std::string& directory) {
  Leftovers found;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 2 || name[0] != '.') continue;
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark < 2) continue;
    found.emplace(std::string(name.substr(1, mark - 1)), std::string(name));
  }
  closedir(dir);
  return found;
}

// The process that wrote a temporary, or 0 when the name is not one of ours.
pid_t WriterOf(std::string_view name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos) return 0;
  const std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  const std::string pid_text(rest.substr(0, dash));
  char* end = nullptr;
  const long pid = std::strtol(pid_text.c_str(), &end, 10);
  if (*end != '\0' || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Removes the temporaries of output `base` that a killed run of this user left: a
// running program's temporary is never touched, nor what is no ordinary file.
void RemoveLeftTemporaries(const std::string& directory, const std::string& base,
                           Leftovers& leftovers) {
  const auto [first, last] = leftovers.equal_range(base);
  for (auto it = first; it != last; ++it) {
    const pid_t pid = WriterOf(it->second);
    if (pid == 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;  // still running
    const std::string path = directory + "/" + it->second;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      unlink(path.c_str());
  }
  leftovers.erase(first, last);
}

// The DOS error of a failed sync: what did not reach the disc was not written.
int SyncError(int err) { return DosErrorFromErrno(err, true); }

// Writes the file's data to the disc: 0 or the DOS error.
int SyncFileData(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int error = fdatasync(fd) == 0 ? dos_error::kNone : SyncError(errno);
  close(fd);
  return error;
}

// Makes the renames in a directory durable: 0 or the DOS error.
int SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  const int error = fsync(fd) == 0 || errno == EINVAL ? dos_error::kNone : SyncError(errno);
  close(fd);
  return error;
}

// Permission bits of the file replaced: the new one keeps them.
void TakeOldMode(const Replacement& replacement) {
  struct stat old_file;
  if (stat(replacement.finalPath.c_str(), &old_file) == 0)
    chmod(replacement.temporaryPath.c_str(), old_file.st_mode & 07777);
}

int Rename(const Replacement& replacement) {
  if (rename(replacement.temporaryPath.c_str(), replacement.finalPath.c_str()) != 0)
    return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

// A rename that fails with 5 when the new name exists, in one step.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return dos_error::kNone;
#else
  errno = ENOSYS;
#endif
  int err = errno;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != ENOSYS && err != EINVAL && err != EOPNOTSUPP) return DosErrorFromErrno(err, true);
  // No RENAME_NOREPLACE on this file system: a hard link cannot replace either.
  if (link(from.c_str(), to.c_str()) != 0) {
    err = errno;
    return err == EEXIST ? dos_error::kAccessDenied : DosErrorFromErrno(err, true);
  }
  unlink(from.c_str());
  return dos_error::kNone;
}

// The leftovers of a directory, as the caller keeps them.
using LeftoversOf = std::function<Leftovers&(const std::string& directory)>;

int BeginWith(std::string_view dos_path, Replacement& replacement,
              const LeftoversOf& leftovers_of) {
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

  const std::string directory = DirectoryOf(final_path);
  RemoveLeftTemporaries(directory, BaseName(final_path), leftovers_of(directory));
  const std::string stem = directory + "/." + BaseName(final_path) + std::string(kTemporaryMark) +
                           std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = stem + std::to_string(attempt);
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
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

// Where the final file is: its directory's identity and its name, in upper case as
// DOS would find it (two outputs spelled "A.LST" and "a.lst" are one file).
bool FinalKey(const std::string& final_path, std::pair<std::pair<dev_t, ino_t>, std::string>& key) {
  struct stat st;
  if (stat(DirectoryOf(final_path).c_str(), &st) != 0) return false;
  std::string name = BaseName(final_path);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  key.first = {st.st_dev, st.st_ino};
  key.second = std::move(name);
  return true;
}

}  // namespace

int BeginReplacement(std::string_view dos_path, Replacement& replacement) {
  Leftovers here;
  return BeginWith(dos_path, replacement, [&here](const std::string& directory) -> Leftovers& {
    return here = ReadLeftovers(directory);
  });
}

int CommitReplacement(Replacement& replacement) {
  if (!replacement.Pending()) return dos_error::kNone;
  TakeOldMode(replacement);
  if (const int error = SyncFileData(replacement.temporaryPath); error != dos_error::kNone)
    return error;
  if (const int error = Rename(replacement); error != dos_error::kNone) return error;
  replacement.temporaryPath.clear();
  return SyncDirectory(DirectoryOf(replacement.finalPath));
}

int CommitReplacementWithoutReplacing(Replacement& replacement) {
  if (!replacement.Pending()) return dos_error::kNone;
  if (const int error = SyncFileData(replacement.temporaryPath); error != dos_error::kNone)
    return error;
  if (const int error = RenameWithoutReplacing(replacement.temporaryPath, replacement.finalPath);
      error != dos_error::kNone)
    return error;
  replacement.temporaryPath.clear();
  return SyncDirectory(DirectoryOf(replacement.finalPath));
}

void DiscardReplacement(Replacement& replacement) {
  if (!replacement.Pending()) return;
  unlink(replacement.temporaryPath.c_str());
  replacement.temporaryPath.clear();
}

ReplacementSet::~ReplacementSet() {
  DiscardHeld();
  for (const auto& [device, fd] : fileSystems_) close(fd);
}

void ReplacementSet::NoteFileSystem(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !fileSystems_.emplace(st.st_dev, fd).second) close(fd);
}

int ReplacementSet::Begin(std::string_view dos_path, Replacement& replacement, std::string* clash) {
  // A directory's leftovers are read at its first output, before its temporary is made.
  const int error =
      BeginWith(dos_path, replacement, [this](const std::string& directory) -> Leftovers& {
        auto known = leftovers_.find(directory);
        if (known == leftovers_.end()) {
          NoteFileSystem(directory);
          known = leftovers_.emplace(directory, ReadLeftovers(directory)).first;
        }
        return known->second;
      });
  if (error != dos_error::kNone || !replacement.Pending() || finals_.empty()) return error;
  std::pair<std::pair<dev_t, ino_t>, std::string> key;
  if (!FinalKey(replacement.finalPath, key)) return error;
  if (const auto held = finals_.find(key); held != finals_.end()) {
    if (clash != nullptr) *clash = held->second;
    DiscardReplacement(replacement);
    return dos_error::kAccessDenied;
  }
  return error;
}

void ReplacementSet::Hold(Replacement& replacement, std::string name) {
  if (!replacement.Pending()) return;
  std::pair<std::pair<dev_t, ino_t>, std::string> key;
  if (FinalKey(replacement.finalPath, key)) finals_.emplace(key, name);
  held_.emplace_back(std::move(replacement), std::move(name));
  replacement = {};
}

ReplacementSet::Outcome ReplacementSet::CommitHeld() {
  Outcome outcome;
  if (held_.empty()) return outcome;
  for (const auto& [replacement, name] : held_) TakeOldMode(replacement);
  // One pass for all: a syncfs writes every file of the run at once, where a sync of
  // each file would wait for the disc once per file.
  for (const auto& [device, fd] : fileSystems_) {
    if (syncfs(fd) == 0) continue;
    if (errno != ENOSYS) {
      outcome = {SyncError(errno), 0, "syncing the outputs", {}};
      DiscardHeld();
      return outcome;
    }
    for (const auto& [replacement, name] : held_) {
      if (const int error = SyncFileData(replacement.temporaryPath); error != dos_error::kNone) {
        outcome = {error, 0, "syncing " + replacement.temporaryPath, {}};
        DiscardHeld();
        return outcome;
      }
    }
    break;
  }
  std::set<std::string> directories;
  for (auto& [replacement, name] : held_) {
    if (const int error = Rename(replacement); error != dos_error::kNone) {
      outcome.error = error;
      outcome.step = "renaming " + replacement.temporaryPath + " to " + replacement.finalPath;
      outcome.failed = replacement;
      break;
    }
    replacement.temporaryPath.clear();
    directories.insert(DirectoryOf(replacement.finalPath));
    ++outcome.replaced;
  }
  DiscardHeld();
  for (const std::string& directory : directories) {
    if (const int error = SyncDirectory(directory);
        error != dos_error::kNone && outcome.error == dos_error::kNone) {
      outcome.error = error;
      outcome.step = "syncing the directory " + directory;
    }
  }
  return outcome;
}

void ReplacementSet::DiscardHeld() {
  for (auto& [replacement, name] : held_) DiscardReplacement(replacement);
  held_.clear();
  finals_.clear();
}

}  // namespace tarno
