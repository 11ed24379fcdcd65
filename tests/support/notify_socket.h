// SPDX-License-Identifier: MIT
#pragma once
// A socket in the place of systemd's notify socket, held by a test: the datagrams a
// service sends to NOTIFY_SOCKET, each with the time the kernel took it in (so the
// gaps between watchdog messages are measured where they arrived, however late the
// test reads them).

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace tarno::test {

class NotifySocket {
 public:
  struct Message {
    std::string text;
    double at = 0;  // seconds of the real-time clock
  };

  // A socket of that path in the file system, or an abstract one ("@" first).
  explicit NotifySocket(const std::string& name) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = name;
    if (!path.empty() && path[0] == '@') path[0] = '\0';
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                               (path[0] == '\0' ? 0 : 1));
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  }
  ~NotifySocket() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty() && name_[0] != '@') unlink(name_.c_str());
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  // A name of an abstract socket no other test uses.
  static std::string AbstractName() {
    static std::atomic<int> next{0};
    return "@tarno-test-" + std::to_string(getpid()) + "-" + std::to_string(next++);
  }

  bool Bound() const { return bound_; }
  std::string Variable() const { return "NOTIFY_SOCKET=" + name_; }

  // Everything that arrived until now.
  const std::vector<Message>& Messages() {
    for (;;) {
      char buffer[4096];
      char control[CMSG_SPACE(sizeof(timeval))];
      iovec part{buffer, sizeof buffer};
      msghdr header{};
      header.msg_iov = &part;
      header.msg_iovlen = 1;
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(fd_, &header, 0);
      if (got < 0) break;
      Message message{std::string(buffer, static_cast<std::size_t>(got)), 0};
      for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMP) {
          timeval when{};
          std::memcpy(&when, CMSG_DATA(c), sizeof when);
          message.at = static_cast<double>(when.tv_sec) + static_cast<double>(when.tv_usec) / 1e6;
        }
      }
      messages_.push_back(std::move(message));
    }
    return messages_;
  }
  // The index of the first message from `from` on that holds `part`, or -1.
  int Find(const std::string& part, std::size_t from = 0) {
    const std::vector<Message>& all = Messages();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].text.find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

 private:
  std::string name_;
  int fd_ = -1;
  bool bound_ = false;
  std::vector<Message> messages_;
};

}  // namespace tarno::test
