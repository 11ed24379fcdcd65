// SPDX-License-Identifier: MIT
#include "common/dos/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/dos/host_names.h"
#include "common/dos/name_index.h"

namespace tarno {

namespace {

// A rename into the directory or a file written and closed there: how a node's
// request (or a command file) arrives. Creation alone is not yet a whole file.
constexpr std::uint32_t kArrivalEvents = IN_MOVED_TO | IN_CLOSE_WRITE;
// A watched directory that goes away (removed, renamed, unmounted): whoever watches
// it should look again.
constexpr std::uint32_t kGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

class InotifyWatch : public DirectoryWatch {
 public:
  ~InotifyWatch() override { CloseDescriptor(); }

  bool Watch(const std::vector<std::string>& host_directories,
             const std::vector<std::string>& names) override {
    CloseDescriptor();
    watching_ = 0;
    names_ = names;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    for (const std::string& dir : host_directories) {
      if (inotify_add_watch(fd_, dir.empty() ? "." : dir.c_str(), kArrivalEvents | IN_ONLYDIR) >= 0)
        ++watching_;
    }
    if (watching_ == 0) CloseDescriptor();
    return watching_ > 0;
  }

  bool TakeArrival() override {
    if (fd_ < 0) return false;
    bool arrived = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_Q_OVERFLOW) != 0 ||
            ((event->mask & kArrivalEvents) != 0 && Wanted(event)))
          arrived = true;
        // A directory that went away may come back: report it as an arrival, so the
        // caller looks (and sets its watch again).
        if (event->mask & kGoneEvents) {
          arrived = true;
          if (event->mask & IN_IGNORED && watching_ > 0) --watching_;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (watching_ == 0) CloseDescriptor();
    return arrived;
  }

  int WaitDescriptor() const override { return fd_; }
  bool Active() const override { return fd_ >= 0; }

 private:
  void CloseDescriptor() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // True for an event of a name that one of the patterns matches.
  bool Wanted(const inotify_event* event) const {
    if (names_.empty()) return true;
    if (event->len == 0) return false;
    const std::string name = HostNameToCp437(event->name);
    for (const std::string& pattern : names_)
      if (WildcardMatch(pattern, name)) return true;
    return false;
  }

  int fd_ = -1;
  int watching_ = 0;
  std::vector<std::string> names_;
};

}  // namespace

std::unique_ptr<DirectoryWatch> MakeDirectoryWatch() { return std::make_unique<InotifyWatch>(); }

}  // namespace tarno
