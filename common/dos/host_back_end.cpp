// SPDX-License-Identifier: MIT
#include "common/dos/host_back_end.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <vector>

#include "common/dos/chunked_copy.h"
#include "common/dos/dos_attributes.h"
#include "common/dos/dos_time.h"
#include "common/dos/drive_reach.h"
#include "common/dos/file_locks.h"
#include "common/dos/host_names.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// Directories whose index is kept; the least recently used one goes first.
constexpr std::size_t kCachedDirectories = 256;
// A directory changed less than this before its read may change again unseen.
constexpr long kCoarseStampSeconds = 2;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string_view BaseName(std::string_view host) {
  const std::size_t slash = host.rfind('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

void FillInfo(const struct stat& st, std::string_view host_path, EntryInfo& info) {
  info = {};
  std::uint8_t bits = 0;
  if (S_ISDIR(st.st_mode)) {
    bits |= dos_attribute::kDirectory;
    info.directory = true;
  } else if (S_ISREG(st.st_mode)) {
    bits |= dos_attribute::kArchive;
    info.regular = true;
  } else {
    bits |= dos_attribute::kSystem;  // devices, FIFOs and sockets are nothing DOS could list
  }
  if ((st.st_mode & 0222) == 0) bits |= dos_attribute::kReadOnly;
  const std::string_view base = BaseName(host_path);
  if (base.size() > 1 && base[0] == '.' && base != "..") bits |= dos_attribute::kHidden;
  info.attributes = bits;
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.dosTime = PackDosTime(st.st_mtime);
  info.lastWrite = st.st_mtim;
  info.lastAccess = st.st_atim;
}

// The entry a search returns for host_name, links followed, or false for one it never
// returns (a device, FIFO or socket, or an entry the mask keeps out).
bool FillSearchEntry(const struct stat& st, std::string_view host_name, std::uint8_t refused,
                     DirectoryEntry& entry) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) {
    attributes |= dos_attribute::kDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes |= dos_attribute::kArchive;
  } else {
    return false;  // devices, FIFOs and sockets are nothing a DOS directory held
  }
  if ((st.st_mode & 0222) == 0) attributes |= dos_attribute::kReadOnly;
  if (host_name[0] == '.') attributes |= dos_attribute::kHidden;
  if ((attributes & refused) != 0) return false;
  entry.hostName = std::string(host_name);
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.dosTime = PackDosTime(st.st_mtime);
  entry.attributes = attributes;
  return true;
}

// The entry a search returns, or false for one it never returns (a dangling link too).
bool SearchEntry(const std::string& directory, std::string_view host_name, std::string name,
                 std::uint8_t refused, std::vector<DirectoryEntry>& entries) {
  struct stat st;
  if (stat(JoinHostPath(directory, host_name).c_str(), &st) != 0) return false;
  DirectoryEntry entry;
  if (!FillSearchEntry(st, host_name, refused, entry)) return false;
  entry.name = std::move(name);
  entries.push_back(std::move(entry));
  return true;
}

// Which of hidden, system and directory entries the mask keeps out (DOS always gives
// ordinary files; volume labels do not exist here).
std::uint8_t RefusedBy(std::uint8_t attribute_mask) {
  const std::uint8_t special =
      dos_attribute::kHidden | dos_attribute::kSystem | dos_attribute::kDirectory;
  return special & static_cast<std::uint8_t>(~attribute_mask);
}

// Only an entry the directory calls a link (or does not say) can lead elsewhere.
bool MayBeLink(unsigned char type) { return type == DT_LNK || type == DT_UNKNOWN; }

// True when what `path` names (links followed) lies outside the reach's root, asked of
// what is opened (`fd` given, or opened here), so no link swapped in between counts;
// the path is then noted. Something that cannot be opened is nothing outside.
bool LeadsOut(const std::string& path, const LinkReach& reach, int fd = -1) {
  const int opened = fd >= 0 ? fd : open(path.c_str(), O_PATH | O_CLOEXEC);
  if (opened < 0) return false;
  const std::string real = DescriptorRealPath(opened);
  if (fd < 0) close(opened);
  if (real.empty() || RealPathWithin(real, reach.realRoot)) return false;
  if (reach.outside != nullptr) reach.outside->push_back(path);
  return true;
}

// The same for an entry of the open directory `dir_fd`: false at once for one that is
// no link; for a link, its target's facts in `st` when it stays inside.
bool EntryLeadsOut(int dir_fd, const std::string& directory, std::string_view name,
                   const LinkReach& reach, struct stat& st, bool& stated) {
  stated = false;
  const std::string host_name(name);
  struct stat own;
  if (fstatat(dir_fd, host_name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(own.st_mode))
    return false;
  const int fd = openat(dir_fd, host_name.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return false;  // a dangling link: the search passes it over itself
  const bool out = LeadsOut(JoinHostPath(directory, name), reach, fd);
  stated = !out && fstat(fd, &st) == 0;
  close(fd);
  return out;
}

int OpenDirectoryError(int err);

// Reads the host directory entry by entry ("." and ".." left out), giving each to
// `each` with the directory's descriptor, within the reach when one is given: 0, or
// the DOS error of a directory that cannot be opened or is a link out of the reach (5).
// A read error of the directory (a bad disc) ends the reading as one, never as a
// directory that holds fewer files.
template <typename Each>
int ForEachEntry(const std::string& dir, const LinkReach* reach, Each each) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return OpenDirectoryError(errno);
  if (reach != nullptr && LeadsOut(dir, *reach, dirfd(d))) {
    closedir(d);
    return dos_error::kAccessDenied;
  }
  int read_error = 0;
  for (;;) {
    errno = 0;  // the calls of `each` set errno of their own
    const dirent* e = readdir(d);
    if (e == nullptr) {
      read_error = errno;
      break;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    each(dirfd(d), *e);
  }
  closedir(d);
  return read_error == 0 ? dos_error::kNone : DosErrorFromErrno(read_error);
}

int OpenDirectoryError(int err) {
  const int number = DosErrorFromErrno(err);
  return number == dos_error::kFileNotFound ? dos_error::kPathNotFound : number;
}

// One read(2) of up to `size` bytes, again when a signal interrupts it: 0 and the
// count (0 at the end), or the errno.
int ReadSome(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// Pieces small enough that a stop is heard within a second on a slow drive, large
// enough that the system calls cost nothing beside the bytes.
constexpr std::size_t kCopyPiece = std::size_t(8) << 20;
// The read and write of a copy that the kernel cannot make itself.
constexpr std::size_t kCopyChunk = std::size_t(1) << 20;

// copy_file_range refused for these two files (another file system, a kind it cannot
// copy): the copy goes on by read and write.
bool KernelCannotCopy(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
         err == ETXTBSY || err == EPERM;
}

// Bytes [from, to) of in to the same offsets of out; `reached` is where the source
// ended, short of `to` when it shrank meanwhile. 0 or the DOS error number.
int CopyRange(int in, int out, off_t from, off_t to, const CopyCancel& cancelled, off_t& reached) {
  bool fast = true;
  std::vector<char> buffer;
  reached = from;
  while (reached < to) {
    if (cancelled && cancelled()) return kCopyCancelled;
    const auto want = static_cast<std::size_t>(std::min<off_t>(to - reached, kCopyPiece));
    if (fast) {
      off_t in_at = reached;
      off_t out_at = reached;
      const ssize_t n = copy_file_range(in, &in_at, out, &out_at, want, 0);
      if (n > 0) {
        reached += n;
        continue;
      }
      if (n == 0) return dos_error::kNone;
      const int err = errno;
      if (err == EINTR) continue;
      if (!KernelCannotCopy(err))
        return err == EIO ? dos_error::kDiskRead : DosErrorFromErrno(err, true);
      fast = false;
      buffer.resize(kCopyChunk);
    }
    const ssize_t got = pread(in, buffer.data(), std::min(want, buffer.size()), reached);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno, false);
    if (got == 0) return dos_error::kNone;
    for (ssize_t put = 0; put < got;) {
      const ssize_t n =
          pwrite(out, buffer.data() + put, static_cast<std::size_t>(got - put), reached + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return DosErrorFromErrno(errno, true);
      put += n;
    }
    reached += got;
  }
  return dos_error::kNone;
}

// A file source copied as far as it reached when the copy began, its data where the
// file system keeps data and its holes left holes: a file that its owner keeps
// growing ends the copy all the same, and a sparse file of a terabyte costs neither
// the time nor the disc of a terabyte of zeros. False, with nothing written, when out
// is no fresh file or the file system cannot tell where the data lies; else `error`
// is 0 or the DOS error number.
bool CopyExtents(int in, int out, const CopyCancel& cancelled, int& error) {
  struct stat in_st, out_st;
  if (fstat(in, &in_st) != 0 || !S_ISREG(in_st.st_mode) || fstat(out, &out_st) != 0 ||
      !S_ISREG(out_st.st_mode) || out_st.st_size != 0 || (fcntl(out, F_GETFL) & O_APPEND) != 0 ||
      lseek(in, 0, SEEK_CUR) != 0 || lseek(out, 0, SEEK_CUR) != 0)
    return false;
  off_t end = in_st.st_size;
  for (off_t at = 0; at < end;) {
    if (cancelled && cancelled()) {
      error = kCopyCancelled;
      return true;
    }
    const off_t data = lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole up to the end
    if (data < 0 && at == 0) return false;
    if (data < 0) {
      error = DosErrorFromErrno(errno, false);
      return true;
    }
    if (data >= end) break;
    off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    off_t reached = data;
    error = CopyRange(in, out, data, hole, cancelled, reached);
    if (error != dos_error::kNone) return true;
    if (reached < hole) {
      end = reached;  // shrunk meanwhile: the copy ends where the source did
      break;
    }
    at = hole;
  }
  error = ftruncate(out, end) == 0 ? dos_error::kNone : DosErrorFromErrno(errno, true);
  lseek(out, end, SEEK_SET);
  return true;
}

// Copies the bytes of in to out from the start: the extents of a file, else
// copy_file_range where the kernel can, read/write where it cannot. Gives 0 or the
// DOS error number.
int CopyBytes(int in, int out, const CopyCancel& cancelled) {
  if (int error = dos_error::kNone; CopyExtents(in, out, cancelled, error)) return error;
  bool fast = true;
  for (;;) {
    if (cancelled && cancelled()) return kCopyCancelled;
    if (fast) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, kCopyPiece, 0);
      if (n > 0) continue;
      if (n == 0) return dos_error::kNone;
      int err = errno;
      if (err == EINTR) continue;
      if (KernelCannotCopy(err)) {
        fast = false;  // the offsets stay where the last good copy left them
        continue;
      }
      return err == EIO ? dos_error::kDiskRead : DosErrorFromErrno(err, true);
    }
    const auto read_piece = [in](char* buffer, std::size_t size, std::size_t& got) {
      return DosErrorFromErrno(ReadSome(in, buffer, size, got), false);
    };
    return CopyInPieces(read_piece, kCopyChunk, out, cancelled);
  }
}

class HostFileReader final : public FileReader {
 public:
  HostFileReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~HostFileReader() override { close(fd_); }
  HostFileReader(const HostFileReader&) = delete;
  HostFileReader& operator=(const HostFileReader&) = delete;

  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    const int err = ReadSome(fd_, buffer, size, got);
    if (err == 0) return dos_error::kNone;
    const int number = DosErrorFromErrno(err, false);
    return number == dos_error::kDriveNotReady ? number : dos_error::kDiskRead;
  }
  int Rewind() override { return Seek(0); }
  int Seek(std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
      return dos_error::kDiskRead;
    return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? DosErrorFromErrno(errno)
                                                                : dos_error::kNone;
  }
  int Info(EntryInfo& info) const override {
    struct stat st;
    if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
    FillInfo(st, path_, info);
    return dos_error::kNone;
  }
  int CopyTo(int out_fd, const CopyCancel& cancelled) override {
    if (const int error = Rewind(); error != dos_error::kNone) return error;
    return CopyBytes(fd_, out_fd, cancelled);
  }
  bool IsHostFile(dev_t dev, ino_t ino) const override {
    struct stat st;
    return fstat(fd_, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
  }
  int HostDescriptor() const override { return fd_; }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::unique_ptr<FileReader> HostFileReaderOf(int fd, std::string host_path) {
  return std::make_unique<HostFileReader>(fd, std::move(host_path));
}

HostBackEnd::HostBackEnd(bool watch_directories) {
  // -1: every index by its identity alone
  if (watch_directories) inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

HostBackEnd::~HostBackEnd() {
  if (inotify_ >= 0) close(inotify_);
}

std::string HostBackEnd::Join(const std::string& directory, std::string_view name) const {
  return JoinHostPath(directory, name);
}

bool HostBackEnd::IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int HostBackEnd::Stat(const std::string& path, EntryInfo& info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return DosErrorAt(errno, path);
  FillInfo(st, path, info);
  return dos_error::kNone;
}

int HostBackEnd::HostFile(const std::string& path, std::string& host_path) const {
  host_path = path;
  return dos_error::kNone;
}

int HostBackEnd::OpenRead(const std::string& path, std::unique_ptr<FileReader>& reader) {
  int fd = -1;
  if (const int error = OpenShared(path, OpenIntent::kRead, fd); error != dos_error::kNone) {
    return error;
  }
  reader = std::make_unique<HostFileReader>(fd, path);
  return dos_error::kNone;
}

void HostBackEnd::ApplyEvents() {
  if (inotify_ < 0) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(inotify_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more has happened
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        for (auto& [key, cached] : directories_) cached.stale = true;
        continue;
      }
      auto watch = watches_.find(event->wd);
      if (watch == watches_.end()) continue;
      auto found = directories_.find(watch->second);
      if (found == directories_.end()) continue;
      CachedDirectory& cached = found->second;
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
        cached.stale = true;
        if ((event->mask & IN_IGNORED) != 0) {
          cached.watch = -1;
          watches_.erase(watch);
        }
        continue;
      }
      if (event->len == 0) continue;
      const std::string_view name(event->name);  // NUL-padded by the kernel
      std::string form = HostNameToCp437(name);
      if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        cached.names.Insert(std::move(form), std::string(name));
      } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        cached.names.Remove(form, name);
      }
      cached.changedByEvents = true;
    }
  }
}

int HostBackEnd::ReadDirectory(int dir_fd, CachedDirectory& cached) {
  // The watch comes first: whatever changes while the directory is read is seen
  // again as an event, and applying it to the fresh names is harmless. It is set on the
  // directory held open (its /proc name leads to that very directory), so the names,
  // the key and the watch are of one directory whatever its path names meanwhile.
  if (inotify_ >= 0 && cached.watch < 0) {
    const std::string held = "/proc/self/fd/" + std::to_string(dir_fd);
    const int watch = inotify_add_watch(
        inotify_, held.c_str(),
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR);
    if (watch >= 0) {
      const Key key{cached.identity.dev, cached.identity.ino};
      // A watch is one per directory: one that stood for another key stood for a
      // directory that is gone, whose inode this one has now.
      if (const auto old = watches_.find(watch); old != watches_.end() && old->second != key) {
        if (auto other = directories_.find(old->second); other != directories_.end()) {
          other->second.watch = -1;
          other->second.stale = true;
        }
      }
      cached.watch = watch;
      watches_[watch] = key;
    }
  }
  clock_gettime(CLOCK_REALTIME, &cached.readAt);
  const int reading = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = reading >= 0 ? fdopendir(reading) : nullptr;
  if (d == nullptr) {
    const int err = errno;
    if (reading >= 0) close(reading);
    // Searchable but unreadable: the exact name (tried first) was not there.
    if (err == EACCES) return dos_error::kFileNotFound;
    return OpenDirectoryError(err);
  }
  ++directoryReads_;
  cached.names.Clear();
  while (dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    cached.names.Add(HostNameToCp437(entry), std::string(entry));
  }
  closedir(d);
  cached.stale = false;
  cached.changedByEvents = false;
  return dos_error::kNone;
}

void HostBackEnd::Evict() {
  auto oldest = directories_.begin();
  for (auto it = directories_.begin(); it != directories_.end(); ++it) {
    if (it->second.lastUse < oldest->second.lastUse) oldest = it;
  }
  if (oldest == directories_.end()) return;
  if (oldest->second.watch >= 0) {
    inotify_rm_watch(inotify_, oldest->second.watch);
    watches_.erase(oldest->second.watch);
  }
  directories_.erase(oldest);
}

const NameIndex* HostBackEnd::IndexFor(const std::string& directory, int& error) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  // One look-up of the path: the directory opened is the one keyed, read and watched.
  // A path looked up once for its key and again for its names could be a link that
  // another program turns in between, filling one directory's index with another's.
  int fd;
  do {
    fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Not searchable, or searchable but not readable (the exact spelling was looked for
    // already): 5, which a look-up takes for a name that is not there.
    error = errno == EACCES ? dos_error::kAccessDenied : OpenDirectoryError(errno);
    return nullptr;
  }
  const NameIndex* index = IndexOf(fd, error);
  close(fd);
  return index;
}

const NameIndex* HostBackEnd::IndexOf(int dir_fd, int& error) {
  struct stat st;
  if (fstat(dir_fd, &st) != 0) {
    error = OpenDirectoryError(errno);
    return nullptr;
  }
  ApplyEvents();
  const Identity now{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, st.st_size};
  const Key key{st.st_dev, st.st_ino};
  auto found = directories_.find(key);
  if (found == directories_.end()) {
    if (directories_.size() >= kCachedDirectories) Evict();
    found = directories_.emplace(key, CachedDirectory{}).first;
  }
  CachedDirectory& cached = found->second;
  cached.lastUse = ++uses_;
  const bool same = SameTime(cached.identity.mtime, now.mtime) &&
                    SameTime(cached.identity.ctime, now.ctime) && cached.identity.size == now.size;
  bool valid = !cached.stale;
  if (valid && cached.watch >= 0) {
    // Events explain a change of identity; a change without one was not seen.
    valid = same || cached.changedByEvents;
  } else if (valid) {
    valid = same && cached.readAt.tv_sec - now.mtime.tv_sec > kCoarseStampSeconds;
  }
  cached.identity = now;
  cached.changedByEvents = false;
  if (!valid) {
    error = ReadDirectory(dir_fd, cached);
    if (error != dos_error::kNone) {
      cached.stale = true;
      return nullptr;
    }
  }
  error = dos_error::kNone;
  return &cached.names;
}

namespace {

// The exact spelling needs no index: 0 when it is there, else the error that ends
// the look-up early (-1 when the index must decide).
int ProbeExactSpelling(const std::string& dir, const std::string& spelled) {
  struct stat st;
  if (lstat(JoinHostPath(dir, spelled).c_str(), &st) == 0) return dos_error::kNone;
  const int err = errno;
  if (err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG) return dos_error::kPathNotFound;
  if (err == EACCES) return dos_error::kAccessDenied;
  return -1;
}

}  // namespace

int HostBackEnd::FindEntry(const std::string& directory, std::string_view name,
                           std::string& entry_name) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::string spelled = Cp437ToHostName(name);
  if (const int probe = ProbeExactSpelling(dir, spelled); probe >= 0) {
    if (probe == dos_error::kNone) entry_name = spelled;
    return probe;
  }
  int error = dos_error::kNone;
  const NameIndex* index = IndexFor(dir, error);
  if (index == nullptr) return error == dos_error::kAccessDenied ? dos_error::kFileNotFound : error;
  const NameIndex::Name* found = index->Find(name);
  if (found == nullptr) return dos_error::kFileNotFound;
  entry_name = found->entry;
  return dos_error::kNone;
}

int HostBackEnd::MatchEntries(const std::string& directory, std::string_view name,
                              std::vector<std::string>& matches) {
  matches.clear();
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::string spelled = Cp437ToHostName(name);
  const int probe = ProbeExactSpelling(dir, spelled);
  if (probe > 0) return probe;
  if (probe == dos_error::kNone) matches.push_back(spelled);
  int error = dos_error::kNone;
  const NameIndex* index = IndexFor(dir, error);
  if (index == nullptr) {
    if (error == dos_error::kAccessDenied) error = dos_error::kFileNotFound;
    return matches.empty() ? error : dos_error::kNone;
  }
  for (const NameIndex::Name* match : index->Matches(name)) {
    if (match->entry != spelled) matches.push_back(match->entry);
  }
  return matches.empty() ? dos_error::kFileNotFound : dos_error::kNone;
}

int HostBackEnd::Search(const std::string& directory, std::string_view pattern,
                        std::uint8_t attribute_mask, std::vector<DirectoryEntry>& entries) {
  return Search(directory, pattern, attribute_mask, entries, nullptr);
}

int HostBackEnd::Search(const std::string& directory, std::string_view pattern,
                        std::uint8_t attribute_mask, std::vector<DirectoryEntry>& entries,
                        const LinkReach* reach) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::uint8_t refused = RefusedBy(attribute_mask);

  if (IsPlainName(pattern) && !pattern.empty()) {
    if (reach != nullptr && LeadsOut(dir, *reach)) return dos_error::kAccessDenied;
    // One name: answered from the index, without reading the directory.
    int error = dos_error::kNone;
    if (const NameIndex* index = IndexFor(dir, error); index != nullptr) {
      for (const NameIndex::Name* match : index->PlainMatches(pattern)) {
        if (reach != nullptr && LeadsOut(JoinHostPath(dir, match->entry), *reach)) continue;
        SearchEntry(dir, match->entry, match->form, refused, entries);
      }
      return dos_error::kNone;
    }
  }
  // A pattern is matched against a fresh read: the request directory's new files are
  // always seen.
  const int error = ForEachEntry(dir, reach, [&](int dir_fd, const dirent& e) {
    const std::string_view host_name(e.d_name);
    std::string name = HostNameToCp437(host_name);
    if (!WildcardMatch(pattern, name)) return;
    if (reach != nullptr && MayBeLink(e.d_type)) {
      struct stat st;
      bool stated = false;
      if (EntryLeadsOut(dir_fd, dir, host_name, *reach, st, stated)) return;
    }
    SearchEntry(dir, host_name, std::move(name), refused, entries);
  });
  if (error != dos_error::kNone) entries.clear();
  return error;
}

namespace {

// The id that a user namespace shows for the owners it does not map: a file of such an
// owner is no file of a user who runs as that id.
constexpr uid_t kOverflowId = 65534;

// The file system of a directory read, when the kernel decides who may read its files
// from their mode and access control list alone: the local ones. A network or FUSE file
// system asks its server, whose answer the mode bits need not show.
std::optional<dev_t> ModeBitsDecideOn(int dir_fd) {
  struct statfs fs;
  struct stat st;
  if (fstatfs(dir_fd, &fs) != 0 || fstat(dir_fd, &st) != 0) return std::nullopt;
  switch (fs.f_type) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case UDF_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:  // vfat too
      return st.st_dev;
    default: return std::nullopt;
  }
}

}  // namespace

int HostBackEnd::Survey(const std::string& directory, std::uint8_t attribute_mask,
                        std::vector<SurveyedEntry>& entries) {
  return Survey(directory, attribute_mask, entries, nullptr);
}

int HostBackEnd::Survey(const std::string& directory, std::uint8_t attribute_mask,
                        std::vector<SurveyedEntry>& entries, const LinkReach* reach) {
  const std::string dir = directory.empty() ? std::string(".") : directory;
  const std::uint8_t refused = RefusedBy(attribute_mask);
  // Each entry asked relative to the directory read: no path walked again, no file
  // opened, no lock asked.
  // A file whose owner this user is, and whose owner may read it, is readable: the
  // owner's bits decide for the owner before any entry of an access control list, and
  // privileges only add to them. Every other answer is the kernel's (a named user's
  // entry of a list refuses what the group and other bits show; privileges let root
  // read what the bits refuse). The file system is asked once, at the first entry; a
  // link to another one, or a mount, leaves the answer to the kernel.
  const uid_t user = geteuid();
  bool asked = false;
  std::optional<dev_t> local;
  const int error = ForEachEntry(dir, reach, [&](int dir_fd, const dirent& e) {
    const std::string_view host_name(e.d_name);
    struct stat st;
    bool stated = false;
    // A link is asked of its target as opened: the facts are that target's.
    if (reach != nullptr && MayBeLink(e.d_type) &&
        EntryLeadsOut(dir_fd, dir, host_name, *reach, st, stated))
      return;
    if (!stated && fstatat(dir_fd, e.d_name, &st, 0) != 0) return;  // a dangling link
    SurveyedEntry entry;
    if (!FillSearchEntry(st, host_name, refused, entry)) return;
    entry.name = HostNameToCp437(host_name);
    if (!asked) {
      if (user != kOverflowId) local = ModeBitsDecideOn(dir_fd);
      asked = true;
    }
    const bool owner_may_read =
        local == st.st_dev && st.st_uid == user && (st.st_mode & S_IRUSR) != 0;
    entry.readable = owner_may_read || faccessat(dir_fd, e.d_name, R_OK, AT_EACCESS) == 0;
    entries.push_back(std::move(entry));
  });
  if (error != dos_error::kNone) entries.clear();
  return error;
}

}  // namespace tarno
