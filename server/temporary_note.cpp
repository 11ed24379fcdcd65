// SPDX-License-Identifier: MIT
#include "server/temporary_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/dos/create_new_file.h"
#include "common/dos/host_directory_lock.h"
#include "common/system/dos_error.h"
#include "common/system/write_all.h"
#include "common/text/mix_bits.h"
#include "server/configured_paths.h"
#include "server/host_checks.h"

namespace tarno {
namespace {

constexpr std::string_view kNoteHeading = "tarnoreq note 1\n";
// A note is a few hundred bytes; more is none the server wrote.
constexpr std::size_t kLongestNote = 64 * 1024;

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return MixBits(h);
}

void PutIdentity(std::string& out, const FileIdentity& identity) {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRIu64 "\n", identity.device,
                identity.inode);
  out += numbers;
}

// A host name or path, whatever bytes it holds: its length, then the bytes.
void PutBytes(std::string& out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
  out += '\n';
}

// Reading back what PutIdentity and PutBytes wrote, from `at` on.
class NoteReader {
 public:
  explicit NoteReader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(std::uint64_t& number, char end) {
    const std::size_t stop = bytes_.find(end, at_);
    if (stop == std::string_view::npos || stop == at_ || stop - at_ > 20) return false;
    number = 0;
    for (std::size_t i = at_; i < stop; ++i) {
      if (bytes_[i] < '0' || bytes_[i] > '9') return false;
      number = number * 10 + static_cast<std::uint64_t>(bytes_[i] - '0');
    }
    at_ = stop + 1;
    return true;
  }
  bool Identity(FileIdentity& identity) {
    identity = {};
    if (!Number(identity.device, ' ') || !Number(identity.inode, '\n')) return false;
    identity.known = identity.device != 0 || identity.inode != 0;
    return true;
  }
  bool Bytes(std::string& out) {
    std::uint64_t length = 0;
    if (!Number(length, ':') || length > bytes_.size() - at_) return false;
    out.assign(bytes_.substr(at_, static_cast<std::size_t>(length)));
    at_ += static_cast<std::size_t>(length);
    if (at_ >= bytes_.size() || bytes_[at_] != '\n') return false;
    ++at_;
    return true;
  }
  std::size_t At() const { return at_; }
  void Skip(std::size_t count) { at_ += count; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

bool Is(int dir_fd, const char* name, const FileIdentity& identity, struct stat& st) {
  return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IdentityOf(st) == identity;
}

// The directory at `path` opened, if it is still the one noted.
int OpenNotedDirectory(const std::string& path, const FileIdentity& identity) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !(IdentityOf(st) == identity))) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the note names removed, if it is still what the server made.
void RemoveNoted(const NotedTemporary& note) {
  const int dir = OpenNotedDirectory(note.directoryPath, note.directory);
  if (dir < 0) return;  // moved, removed or another one in its place: nothing of ours
  struct stat st;
  if (note.privateName.empty()) {
    if (Is(dir, note.name.c_str(), note.file, st) && S_ISREG(st.st_mode))
      unlinkat(dir, note.name.c_str(), 0);
  } else {
    const int own =
        openat(dir, note.privateName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (own >= 0 && fstat(own, &st) == 0 && IdentityOf(st) == note.privateDirectory &&
        st.st_uid == geteuid()) {
      EmptyOwnDirectory(own);
      if (Is(dir, note.privateName.c_str(), note.privateDirectory, st))
        unlinkat(dir, note.privateName.c_str(), AT_REMOVEDIR);
    }
    if (own >= 0) close(own);
  }
  close(dir);
}

// The note left under `path` by a server that was killed, if it is a note at all: what
// it names removed. Notes are written only by servers of the state directory's users.
void RemoveLeftOver(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  std::string bytes(kLongestNote, '\0');
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
    got = pread(fd, bytes.data(), bytes.size(), 0);
  close(fd);
  NotedTemporary note;
  if (got > 0 && DecodeNote(std::string_view(bytes).substr(0, static_cast<std::size_t>(got)), note))
    RemoveNoted(note);
}

// The note file let go; removed when it names nothing (its copy is over), as at a clean
// end: note files do not pile up.
void LetGoOfNoteFile(TemporaryNoteFile& note) {
  if (note.fd < 0) return;
  struct stat st;
  if (fstat(note.fd, &st) == 0 && st.st_size == 0) unlink(note.path.c_str());
  close(note.fd);
  note.fd = -1;
  note.path.clear();
}

// The note file of the request directory served, made anew in the state directory
// (what a killed server left under its name dealt with first): 0, or the DOS error.
int OpenNoteFile(Server& server) {
  TemporaryNoteFile& note = server.noteFile;
  const std::string path = TemporaryNotePath(server);
  if (path.empty()) return dos_error::kPathNotFound;
  if (note.fd >= 0 && note.path == path) return dos_error::kNone;
  LetGoOfNoteFile(note);
  if (!StateDirectoryCheck().empty()) return dos_error::kAccessDenied;
  RemoveLeftOver(path);
  // Made anew, this user's own, whoever's server left the old one.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return DosErrorFromErrno(errno, true);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  note.fd = fd;
  note.path = path;
  return dos_error::kNone;
}

}  // namespace

std::string EncodeNote(const NotedTemporary& note) {
  std::string out(kNoteHeading);
  PutIdentity(out, note.directory);
  PutIdentity(out, note.privateDirectory);
  PutIdentity(out, note.file);
  PutBytes(out, note.directoryPath);
  PutBytes(out, note.privateName);
  PutBytes(out, note.name);
  char check[32];
  std::snprintf(check, sizeof check, "%016" PRIx64 "\n", Checksum(out));
  return out + check;
}

bool DecodeNote(std::string_view bytes, NotedTemporary& note) {
  note = {};
  if (!bytes.starts_with(kNoteHeading)) return false;
  NoteReader reader(bytes);
  reader.Skip(kNoteHeading.size());
  NotedTemporary read;
  if (!reader.Identity(read.directory) || !reader.Identity(read.privateDirectory) ||
      !reader.Identity(read.file) || !reader.Bytes(read.directoryPath) ||
      !reader.Bytes(read.privateName) || !reader.Bytes(read.name))
    return false;
  const std::size_t body = reader.At();
  char check[32];
  std::snprintf(check, sizeof check, "%016" PRIx64 "\n", Checksum(bytes.substr(0, body)));
  if (bytes.substr(body) != check) return false;
  // Names of one directory, never paths that lead elsewhere.
  for (const std::string* name : {&read.privateName, &read.name})
    if (name->find('/') != std::string::npos || *name == "." || *name == "..") return false;
  if (read.name.empty() || read.directoryPath.empty() || read.directoryPath[0] != '/') return false;
  note = std::move(read);
  return true;
}

std::string TemporaryNotePath(const Server& server) {
  FileIdentity requests = server.requestDirectory.Identity();
  if (!requests.known && FileIdentityOf(RequestDirectory(server), requests) != dos_error::kNone)
    return {};
  std::string name = HostLockFileName("tarnoreq", requests.device, requests.inode);
  name.replace(name.size() - 5, 5, ".note");  // as the lock's name, ".lock" made ".note"
  return StateDirectory(true) + "/" + name;
}

int NoteTemporary(Server& server, const NotedTemporary& note) {
  if (const int error = OpenNoteFile(server); error != dos_error::kNone) return error;
  const int fd = server.noteFile.fd;
  const std::string bytes = EncodeNote(note);
  // In place, cut to its length and on the disc before the copy starts: a note torn by
  // a power cut fails its checksum and names nothing.
  if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
      ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || fdatasync(fd) != 0) {
    const int error = DosErrorFromErrno(errno, true);
    ClearTemporaryNote(server);
    return error == dos_error::kNone ? dos_error::kDiskWrite : error;
  }
  return dos_error::kNone;
}

void ClearTemporaryNote(Server& server) {
  // Not synced: a note of a temporary that is gone names nothing there any more.
  if (server.noteFile.fd >= 0 && ftruncate(server.noteFile.fd, 0) != 0) {
    close(server.noteFile.fd);  // made again, and checked, at the next note
    server.noteFile.fd = -1;
    server.noteFile.path.clear();
  }
}

void RemoveNotedTemporary(Server& server) { OpenNoteFile(server); }

void LetGoOfTemporaryNote(Server& server) { LetGoOfNoteFile(server.noteFile); }

}  // namespace tarno
