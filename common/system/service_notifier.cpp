// SPDX-License-Identifier: MIT
#include "common/system/service_notifier.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/system/clock.h"

namespace tarno {

namespace {

// A decimal number that is all of text; nothing for anything else.
bool WholeNumber(const char* text, long long& number) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, number);
  return error == std::errc() && at == end;
}

// A status line is one line of the message: a line end would start another field.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

std::int64_t WatchdogInterval(const char* watchdog_usec, const char* watchdog_pid, long pid) {
  long long microseconds = 0;
  if (!WholeNumber(watchdog_usec, microseconds) || microseconds <= 0) return 0;
  long long for_pid = 0;
  if (watchdog_pid != nullptr && (!WholeNumber(watchdog_pid, for_pid) || for_pid != pid)) return 0;
  return microseconds;
}

SystemdNotifier::SystemdNotifier(Clock& clock) : clock_(clock) {
  const char* socket_name = std::getenv("NOTIFY_SOCKET");
  if (socket_name == nullptr || socket_name[0] == '\0') return;
  std::string address(socket_name);
  // Only a unix socket, by path or abstract name ("@" stands for the leading NUL).
  if (address[0] == '@') {
    address[0] = '\0';
  } else if (address[0] != '/') {
    return;
  }
  if (address.size() >= sizeof(sockaddr_un::sun_path)) return;
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  address_ = std::move(address);
  watchdogMicroseconds_ = WatchdogInterval(
      std::getenv("WATCHDOG_USEC"), std::getenv("WATCHDOG_PID"), static_cast<long>(getpid()));
}

SystemdNotifier::~SystemdNotifier() {
  if (fd_ >= 0) close(fd_);
}

void SystemdNotifier::Send(const std::string& message) {
  if (fd_ < 0) return;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, address_.data(), address_.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                                             (address_[0] == '\0' ? 0 : 1));
  // A manager that went away, or a socket full because it reads no more, is no reason
  // to stop serving: the message is dropped, never waited on.
  [[maybe_unused]] const ssize_t sent =
      sendto(fd_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&to), length);
}

void SystemdNotifier::Ready(std::string_view status) {
  lastStatus_ = OneLine(status);
  Send("READY=1\nSTATUS=" + lastStatus_);
}

void SystemdNotifier::Status(std::string_view status) {
  std::string line = OneLine(status);
  if (line == lastStatus_) return;
  lastStatus_ = line;
  Send("STATUS=" + line);
}

void SystemdNotifier::Alive() {
  if (watchdogMicroseconds_ <= 0) return;
  const std::int64_t now = clock_.MonotonicMilliseconds();
  if (lastAliveMilliseconds_ >= 0 && (now - lastAliveMilliseconds_) * 4000 < watchdogMicroseconds_)
    return;
  lastAliveMilliseconds_ = now;
  Send("WATCHDOG=1");
}

void SystemdNotifier::Reloading() { Send("RELOADING=1"); }

void SystemdNotifier::Reloaded() { Send("READY=1"); }

void SystemdNotifier::Stopping() {
  if (stopping_) return;
  stopping_ = true;
  Send("STOPPING=1");
}

void SystemdNotifier::ExtendStopTimeout(std::int64_t microseconds) {
  if (microseconds > 0) Send("EXTEND_TIMEOUT_USEC=" + std::to_string(microseconds));
}

}  // namespace tarno
