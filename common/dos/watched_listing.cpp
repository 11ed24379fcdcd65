// SPDX-License-Identifier: MIT
#include "common/dos/watched_listing.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/dos/host_names.h"
#include "common/dos/name_index.h"
#include "common/system/dos_error.h"

namespace tarno {
namespace {

// Read whole at least this often, whatever the notices say.
constexpr long kWholeReadSeconds = 60;

constexpr std::uint32_t kChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE;
constexpr std::uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// File systems whose changes made on other hosts raise no notice here.
bool ChangedElsewhereUnseen(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x5346414F:  // AFS
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x73757245:  // Coda
      return true;
    default: return false;
  }
}

struct timespec Now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

bool Visible(const std::string& host_name) {
  return !host_name.empty() && host_name[0] != '.' &&
         host_name.find_first_of("\\/") == std::string::npos;
}

}  // namespace

WatchedListing::~WatchedListing() { Forget(); }

void WatchedListing::Forget() {
  if (inotify_ >= 0) close(inotify_);
  inotify_ = -1;
  directory_ = {};
  entries_.clear();
  changed_.clear();
  whole_ = false;
}

bool WatchedListing::StartWatching(const HeldDirectory& directory) {
  if (ChangedElsewhereUnseen(directory.Fd())) return false;
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return false;
  // The directory held, by its /proc name: the one listed, whatever its path names now.
  const std::string held = "/proc/self/fd/" + std::to_string(directory.Fd());
  if (inotify_add_watch(inotify_, held.c_str(), kChanges | kGone | IN_ONLYDIR) < 0) {
    close(inotify_);
    inotify_ = -1;
    return false;
  }
  return true;
}

bool WatchedListing::TakeNotices() {
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = read(inotify_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0 || errno == EAGAIN;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & (IN_Q_OVERFLOW | kGone)) != 0) return false;
      if (event->len == 0) continue;
      const std::string name(event->name);  // NUL-padded by the kernel
      if (Visible(name) && WildcardMatch(pattern_, HostNameToCp437(name))) changed_.insert(name);
    }
  }
}

int WatchedListing::List(const HeldDirectory& directory,
                         std::vector<HeldDirectory::Entry>& entries) {
  entries.clear();
  const FileIdentity identity = directory.Identity();
  if (!identity.known) return dos_error::kPathNotFound;
  if (!(identity == directory_)) {
    Forget();
    directory_ = identity;
    StartWatching(directory);  // without it, every listing reads the directory whole
  }
  const struct timespec now = Now();
  if (inotify_ < 0 || !TakeNotices() || now.tv_sec - readAt_.tv_sec >= kWholeReadSeconds)
    whole_ = false;
  if (!whole_) {
    // The notices from here on are what changes after this reading.
    changed_.clear();
    std::vector<HeldDirectory::Entry> all;
    if (const int error = directory.List(pattern_, all); error != dos_error::kNone) return error;
    ++wholeReads_;
    entries_.clear();
    for (HeldDirectory::Entry& entry : all) {
      std::string name = entry.hostName;
      entries_.emplace(std::move(name), std::move(entry));
    }
    readAt_ = now;
    whole_ = inotify_ >= 0;
  } else {
    // A file's count of names changes without a notice of its own name (the other name
    // is made or removed elsewhere): a file of more than one is looked at every time.
    for (const auto& [name, entry] : entries_)
      if (entry.kind == FileKind::kRegular && entry.links > 1) changed_.insert(name);
    for (const std::string& name : changed_) {
      HeldDirectory::Entry entry = directory.Look(name);
      if (entry.kind == FileKind::kMissing && !entry.link) {
        entries_.erase(name);
      } else {
        entries_[name] = std::move(entry);
      }
    }
    changed_.clear();
  }
  entries.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const HeldDirectory::Entry& a, const HeldDirectory::Entry& b) {
              return a.name != b.name ? a.name < b.name : a.hostName < b.hostName;
            });
  return dos_error::kNone;
}

}  // namespace tarno
