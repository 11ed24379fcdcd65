// SPDX-License-Identifier: MIT
#pragma once
// What a service tells its service manager about itself: ready, what it does now,
// alive (the watchdog), reloading, stopping, and more time for a stop. systemd hears
// it through its notify protocol: one datagram of "NAME=value" lines to the unix socket
// that NOTIFY_SOCKET names (an abstract one when it begins with "@"). Without
// NOTIFY_SOCKET nothing is sent: a server on a terminal or under another manager says
// nothing of the kind. The default does nothing (tests, the check).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarno {

class Clock;

class ServiceNotifier {
 public:
  virtual ~ServiceNotifier() = default;
  // The start-up is over: READY=1, with what the service does now.
  virtual void Ready(std::string_view /*status*/) {}
  // What the service does now (a status that equals the last one is not sent again).
  virtual void Status(std::string_view /*status*/) {}
  // Alive: WATCHDOG=1, at most every quarter of the manager's watchdog interval, and
  // only when the manager asked for it (WATCHDOG_USEC for this process).
  virtual void Alive() {}
  virtual void Reloading() {}
  // The settings were read again: READY=1 once more.
  virtual void Reloaded() {}
  virtual void Stopping() {}
  // The stop takes this many microseconds longer from now (EXTEND_TIMEOUT_USEC).
  virtual void ExtendStopTimeout(std::int64_t /*microseconds*/) {}
};

// The notify protocol over NOTIFY_SOCKET, read once when made; the clock paces the
// watchdog.
class SystemdNotifier : public ServiceNotifier {
 public:
  explicit SystemdNotifier(Clock& clock);
  ~SystemdNotifier() override;
  SystemdNotifier(const SystemdNotifier&) = delete;
  SystemdNotifier& operator=(const SystemdNotifier&) = delete;

  // True when NOTIFY_SOCKET names a socket the messages go to.
  bool Active() const { return fd_ >= 0; }
  // The watchdog interval the manager set for this process, in microseconds; 0 for none.
  std::int64_t WatchdogMicroseconds() const { return watchdogMicroseconds_; }

  void Ready(std::string_view status) override;
  void Status(std::string_view status) override;
  void Alive() override;
  void Reloading() override;
  void Reloaded() override;
  void Stopping() override;
  void ExtendStopTimeout(std::int64_t microseconds) override;

 private:
  void Send(const std::string& message);

  Clock& clock_;
  int fd_ = -1;
  std::string address_;  // the sockaddr_un path, a NUL first for an abstract one
  std::int64_t watchdogMicroseconds_ = 0;
  std::int64_t lastAliveMilliseconds_ = -1;
  std::string lastStatus_;
  bool stopping_ = false;
};

// The value of the watchdog variables for this process (WATCHDOG_USEC, and WATCHDOG_PID
// when set must be this process): the interval in microseconds, or 0.
std::int64_t WatchdogInterval(const char* watchdog_usec, const char* watchdog_pid, long pid);

}  // namespace tarno
