// SPDX-License-Identifier: MIT
#include "common/dos/create_new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_path.h"
#include "common/dos/host_back_end.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"
#include "common/system/write_all.h"
#include "common/text/blanks.h"

#ifndef RENAME_NOREPLACE
// Makes files by exclusive create, then identifies, renames, deletes or cuts them, with errno
// values turned into DOS error numbers. Functions given a DOS path resolve it afresh on each call,
// so the path may lead elsewhere the next time. Those given a NewFileInDirectory work from its
// held directory descriptor instead; until CreateNewFileIn has filled it they answer not found,
// false or an empty path. An identity is the device and inode, read from the open descriptor at
// creation and from the name later, so a caller can compare the two.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace tarno {
namespace {

bool HoldsNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

FileIdentity IdentityFrom(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.known = true;
  return identity;
}

// The host path for a create, or the DOS error. A NUL would cut the host path short
// and so name another file than the one asked for.
int Resolve(std::string_view dos_path, PathUse use, std::string& host_path) {
  if (HoldsNul(dos_path)) return dos_error::kPathNotFound;
  const HostPath host = ResolveDosPath(dos_path, use);
  if (host.error != dos_error::kNone) return host.error;
  host_path = host.path;
  return dos_error::kNone;
}

}  // namespace

int CreateNewFile(std::string_view dos_path, FileIdentity& identity) {
  identity = {};
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kCreate, host); error != dos_error::kNone)
    return error;
  // O_EXCL also refuses a dangling link and a directory of that name.
  const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno == EEXIST ? dos_error::kFileExists : DosErrorFromErrno(errno, true);
  }
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  const int closed = close(fd);
  if (!known) return DosErrorFromErrno(errno);
  // EINTR counts as closed: Linux has released the descriptor by then, and a second close could
  // hit one that another thread has just opened.
  if (closed != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  // Set only when nothing can fail any more, so a caller that gets an error is left with the
  // cleared identity.
  identity = IdentityFrom(st);
  return dos_error::kNone;
}

int CreateNewFileOpen(std::string_view dos_path, FileIdentity& identity, int& fd) {
  identity = {};
  fd = -1;
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kCreate, host); error != dos_error::kNone)
    return error;
  const int made = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (made < 0) return errno == EEXIST ? dos_error::kFileExists : DosErrorFromErrno(errno, true);
  struct stat st;
  if (fstat(made, &st) != 0) {
    // The number is worked out before the close, which may change errno.
    const int error = DosErrorFromErrno(errno);
    close(made);
    return error;
  }
  identity = IdentityFrom(st);
  fd = made;
  return dos_error::kNone;
}

NewFileInDirectory::~NewFileInDirectory() {
  if (directoryFd >= 0) close(directoryFd);
  if (fileFd >= 0) close(fileFd);
  if (privateFd >= 0) close(privateFd);
}

namespace {

// The private subdirectory's name: a dot name, so that a DOS directory search leaves
// it out, made unguessable so that no one can have it ready.
std::string PrivateDirectoryName() {
  std::random_device random;
  char name[40];
  std::snprintf(name, sizeof name, ".tarno-%08x%08x", random(), random());
  return name;
}

// A subdirectory of this program's own made in dir_fd and held open: its descriptor, or
// -1 with the DOS error. What stands under its name once it is made (another program may
// have renamed it away and put something else there) is taken only if it is a
// directory of this user of mode 0700 that holds nothing.
int MakePrivateDirectory(int dir_fd, std::string& name, int& error) {
  error = dos_error::kNone;
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = PrivateDirectoryName();
    if (mkdirat(dir_fd, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error = DosErrorFromErrno(errno, true);
      return -1;
    }
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        st.st_nlink == 2 && fchmod(fd, 0700) == 0)
      return fd;
    // Moved away and something else put in its place: not ours, left as it is; another
    // name is tried.
    if (fd >= 0) close(fd);
    error = dos_error::kAccessDenied;
  }
  if (error == dos_error::kNone) error = dos_error::kFileExists;
  return -1;
}

int CreateIn(std::string_view dos_path, FileIdentity& identity, int& fd, NewFileInDirectory& made,
             const DirectoryCheck& check, bool private_directory) {
  identity = {};
  fd = -1;
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kCreate, host); error != dos_error::kNone)
    return error;
  const std::size_t slash = host.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : host.substr(0, slash));
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  const int dir_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return DosErrorFromErrno(errno, true);
  if (check) {
    if (const int refused = check(dir_fd); refused != dos_error::kNone) {
      close(dir_fd);
      return refused;
    }
  }
  std::string private_name;
  int private_fd = -1;
  if (private_directory) {
    int error = dos_error::kNone;
    private_fd = MakePrivateDirectory(dir_fd, private_name, error);
    if (private_fd < 0) {
      close(dir_fd);
      return error;
    }
  }
  const int where = private_fd >= 0 ? private_fd : dir_fd;
  const int created =
      openat(where, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  struct stat st;
  if (created < 0 || fstat(created, &st) != 0) {
    const int error = errno == EEXIST ? dos_error::kFileExists : DosErrorFromErrno(errno, true);
    if (created >= 0) close(created);
    if (private_fd >= 0) {
      unlinkat(dir_fd, private_name.c_str(), AT_REMOVEDIR);
      close(private_fd);
    }
    close(dir_fd);
    return error;
  }
  if (made.directoryFd >= 0) close(made.directoryFd);
  if (made.fileFd >= 0) close(made.fileFd);
  if (made.privateFd >= 0) close(made.privateFd);
  made.directoryFd = dir_fd;
  made.hostName = name;
  made.privateFd = private_fd;
  made.privateName = private_name;
  // A second descriptor of the file for the rename; without one the rename goes by name.
  made.fileFd = fcntl(created, F_DUPFD_CLOEXEC, 0);
  identity = IdentityFrom(st);
  fd = created;
  return dos_error::kNone;
}

}  // namespace

int CreateNewFileIn(std::string_view dos_path, FileIdentity& identity, int& fd,
                    NewFileInDirectory& made, const DirectoryCheck& check) {
  return CreateIn(dos_path, identity, fd, made, check, false);
}

int CreateNewFileInPrivateDirectory(std::string_view dos_path, FileIdentity& identity, int& fd,
                                    NewFileInDirectory& made, const DirectoryCheck& check) {
  return CreateIn(dos_path, identity, fd, made, check, true);
}

namespace {

// The directory as a path that always leads to the directory held open.
std::string HeldDirectory(const NewFileInDirectory& made) {
  return "/proc/self/fd/" + std::to_string(made.directoryFd);
}

// The entry that dos_name finds in the held directory, as a look-up would: 0 and its
// host name, or the DOS error.
int EntryIn(const NewFileInDirectory& made, std::string_view dos_name, std::string& entry) {
  const std::string_view name = TrimTrailingBlanks(dos_name);
  // A separator could lead out of the held directory, as "..\X" would, so only a bare name is let
  // through.
  if (HoldsNul(name) || name.find_first_of("/\\") != std::string_view::npos)
    return dos_error::kPathNotFound;
  entry = Cp437ToHostName(name);
  struct stat st;
  // The name as spelled is tried first, and only a miss goes on to the back-end's look-up. A link
  // is not followed, so a dangling one still counts as an entry.
  if (fstatat(made.directoryFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return dos_error::kNone;
  return ActiveDosDrives().Host()->FindEntry(HeldDirectory(made), name, entry);
}

}  // namespace

std::string HeldDirectoryPath(const NewFileInDirectory& made) {
  if (made.directoryFd < 0) return {};
  char target[PATH_MAX];
  const std::string link = HeldDirectory(made);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0 || target[0] != '/') return {};
  // A directory removed meanwhile reads "/path (deleted)": no path leads to it.
  std::string path(target, static_cast<std::size_t>(length));
  struct stat named, held;
  if (stat(path.c_str(), &named) != 0 || fstat(made.directoryFd, &held) != 0 ||
      named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    return {};
  return path;
}

FileIdentity HeldDirectoryIdentity(const NewFileInDirectory& made) {
  struct stat st;
  if (made.directoryFd < 0 || fstat(made.directoryFd, &st) != 0) return {};
  return IdentityFrom(st);
}

FileIdentity PrivateDirectoryIdentity(const NewFileInDirectory& made) {
  struct stat st;
  if (made.privateFd < 0 || fstat(made.privateFd, &st) != 0) return {};
  return IdentityFrom(st);
}

namespace {

// Directories below a private subdirectory that a program ran in may have made.
constexpr int kDeepestEmptied = 16;

void EmptyDirectory(int directory_fd, int depth) {
  const int reading = openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = reading >= 0 ? fdopendir(reading) : nullptr;
  if (listing == nullptr) {
    if (reading >= 0) close(reading);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    if (unlinkat(directory_fd, name.c_str(), 0) == 0 || errno != EISDIR || depth <= 0) continue;
    const int below =
        openat(directory_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (below < 0) continue;
    EmptyDirectory(below, depth - 1);
    close(below);
    unlinkat(directory_fd, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

void EmptyOwnDirectory(int directory_fd) { EmptyDirectory(directory_fd, kDeepestEmptied); }

void RemovePrivateDirectory(NewFileInDirectory& made) {
  if (made.privateFd < 0) return;
  // Only this program (and the programs it ran there) could write into it.
  EmptyOwnDirectory(made.privateFd);
  struct stat held, named;
  if (fstat(made.privateFd, &held) == 0 &&
      fstatat(made.directoryFd, made.privateName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    unlinkat(made.directoryFd, made.privateName.c_str(), AT_REMOVEDIR);
  close(made.privateFd);
  made.privateFd = -1;
}

int AdoptFileIn(NewFileInDirectory& made, FileIdentity& identity) {
  identity = {};
  const int fd = openat(made.Where(), made.hostName.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? dos_error::kAccessDenied : DosErrorFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return dos_error::kAccessDenied;
  }
  if (made.fileFd >= 0) close(made.fileFd);
  made.fileFd = fd;
  identity = IdentityFrom(st);
  return dos_error::kNone;
}

int SyncFileIn(const NewFileInDirectory& made) {
  if (made.fileFd < 0) return dos_error::kInvalidHandle;
  if (fdatasync(made.fileFd) != 0) return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

int SyncDirectoryIn(const NewFileInDirectory& made) {
  if (made.directoryFd < 0) return dos_error::kInvalidHandle;
  if (fsync(made.directoryFd) != 0) return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

int OrdinaryFileIdentityIn(const NewFileInDirectory& made, FileIdentity& identity) {
  identity = {};
  if (made.directoryFd < 0) return dos_error::kFileNotFound;
  struct stat st;
  if (fstatat(made.Where(), made.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  identity = IdentityFrom(st);
  return dos_error::kNone;
}

int DeleteFileIn(const NewFileInDirectory& made) {
  if (made.directoryFd < 0) return dos_error::kFileNotFound;
  if (unlinkat(made.Where(), made.hostName.c_str(), 0) != 0) return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

bool EntryPresentIn(const NewFileInDirectory& made, std::string_view dos_name) {
  std::string entry;
  // An error during the look-up also gives false, so false does not prove that the name is free.
  return made.directoryFd >= 0 && EntryIn(made, dos_name, entry) == dos_error::kNone;
}

int TakeSharedDirectoryMode(const NewFileInDirectory& made) {
  struct stat directory;
  if (made.directoryFd < 0 || made.fileFd < 0 || fstat(made.directoryFd, &directory) != 0)
    return dos_error::kInvalidHandle;
  if ((directory.st_mode & S_ISGID) == 0) return dos_error::kNone;
  const mode_t mode = (directory.st_mode & 0666) | S_IRUSR | S_IWUSR;
  return fchmod(made.fileFd, mode) == 0 ? dos_error::kNone : DosErrorFromErrno(errno, true);
}

namespace {

// `from` in from_dir renamed to `to` in to_dir, DOS fashion: 5 when `to` exists.
int RenameAtWithoutReplacing(int from_dir, const char* from, int to_dir, const char* to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0)
    return dos_error::kNone;
#else
  errno = ENOSYS;
#endif
  int err = errno;
  if (err == EEXIST) return dos_error::kAccessDenied;
  if (err != ENOSYS && err != EINVAL && err != EOPNOTSUPP) return DosErrorFromErrno(err, true);
  // No RENAME_NOREPLACE on this file system: a hard link cannot replace either.
  if (linkat(from_dir, from, to_dir, to, 0) != 0) {
    err = errno;
    return err == EEXIST ? dos_error::kAccessDenied : DosErrorFromErrno(err, true);
  }
  if (unlinkat(from_dir, from, 0) != 0) {
    err = errno;
    unlinkat(to_dir, to, 0);
    return DosErrorFromErrno(err, true);
  }
  return dos_error::kNone;
}

}  // namespace

int RenameFileIn(const NewFileInDirectory& made, std::string_view dos_name) {
  if (made.directoryFd < 0) return dos_error::kFileNotFound;
  std::string entry;
  const int found = EntryIn(made, dos_name, entry);
  if (found == dos_error::kNone) return dos_error::kAccessDenied;
  if (found != dos_error::kFileNotFound) return found;
  const int dir = made.directoryFd;
  const char* from = made.hostName.c_str();
  const char* to = entry.c_str();
  // Out of the private subdirectory, where no one else can put anything under the
  // file's name: whatever is there is this program's.
  if (made.privateFd >= 0) return RenameAtWithoutReplacing(made.privateFd, from, dir, to);
  if (made.fileFd >= 0) {
    const std::string itself = "/proc/self/fd/" + std::to_string(made.fileFd);
    if (linkat(AT_FDCWD, itself.c_str(), dir, to, AT_SYMLINK_FOLLOW) == 0) {
      struct stat held, named;
      if (fstat(made.fileFd, &held) == 0 && fstatat(dir, from, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        unlinkat(dir, from, 0);
      }
      return dos_error::kNone;
    }
    if (errno == EEXIST) return dos_error::kAccessDenied;
    // The made file lost its name to something else (another program renamed over
    // it): nothing of ours is left under that name to give the new one.
    struct stat held, named;
    if (fstat(made.fileFd, &held) != 0 || held.st_nlink == 0 ||
        fstatat(dir, from, &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      return dos_error::kFileNotFound;
    }
    // No /proc, or a file system without hard links: the rename by name below.
  }
  return RenameAtWithoutReplacing(dir, from, dir, to);
}

int CloseNewFile(int fd) {
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

int WriteNewFile(std::string_view dos_path, std::string_view bytes) {
  FileIdentity identity;
  int fd = -1;
  int error = CreateNewFileOpen(dos_path, identity, fd);
  if (error != dos_error::kNone) return error;
  if (const int err = WriteAll(fd, bytes); err != 0) error = DosErrorFromErrno(err, true);
  const int closed = CloseNewFile(fd);
  // The descriptor is closed even after a failed write, and the write's error wins over the
  // close's. Nothing is deleted on failure: the file stays with whatever part was written.
  return error != dos_error::kNone ? error : closed;
}

bool OwnedByThisUser(std::string_view dos_path) {
  std::string host;
  // A path that cannot be resolved or has no entry counts as not owned, so false does not mean
  // that another user has the file.
  if (Resolve(dos_path, PathUse::kExisting, host) != dos_error::kNone) return false;
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && st.st_uid == geteuid();
}

int OrdinaryFileIdentity(std::string_view dos_path, FileIdentity& identity) {
  identity = {};
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kExisting, host); error != dos_error::kNone)
    return error;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return dos_error::kAccessDenied;
  identity = IdentityFrom(st);
  return dos_error::kNone;
}

int FileIdentityOf(std::string_view dos_path, FileIdentity& identity) {
  identity = {};
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kExisting, host); error != dos_error::kNone)
    return error;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return DosErrorFromErrno(errno);
  identity = IdentityFrom(st);
  return dos_error::kNone;
}

std::string HostPathOf(std::string_view dos_path) {
  std::string host;
  return Resolve(dos_path, PathUse::kCreate, host) == dos_error::kNone ? host : std::string();
}

int CutFile(std::string_view dos_path, std::uint64_t size) {
  std::string host;
  if (const int error = Resolve(dos_path, PathUse::kExisting, host); error != dos_error::kNone)
    return error;
  // truncate works both ways: size 120 drops the last 30 bytes of a 150-byte file but adds 20 zero
  // bytes to a 100-byte one. For a cut, the caller passes no more than the present length.
  if (truncate(host.c_str(), static_cast<off_t>(size)) != 0) return DosErrorFromErrno(errno, true);
  return dos_error::kNone;
}

}  // namespace tarno
