// SPDX-License-Identifier: MIT
#pragma once
// Users and groups of the host made for one test, as a sysop makes the service's user
// or the nodes' group: system ones, without a home or a login, removed again at the
// end. Only root can make them (with useradd and groupadd): elsewhere Made() is false
// and the test skips, saying so.

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tarno::test {

// Runs a command of the system's user tools quietly: true when it worked.
inline bool HostCommand(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

inline bool CanMakeUsers() {
  return geteuid() == 0 && HostCommand("command -v useradd && command -v groupadd");
}

// A group: tag names it among the test's (up to 8 characters).
class TestGroup {
 public:
  explicit TestGroup(const std::string& tag)
      : name_("t" + tag + std::to_string(getpid() % 100000)) {
    if (!CanMakeUsers()) return;
    HostCommand("groupdel " + name_);  // left by a test that was killed
    made_ = HostCommand("groupadd --system " + name_);
    if (const group* entry = made_ ? getgrnam(name_.c_str()) : nullptr) gid_ = entry->gr_gid;
  }
  ~TestGroup() {
    if (made_) HostCommand("groupdel " + name_);
  }
  TestGroup(const TestGroup&) = delete;
  TestGroup& operator=(const TestGroup&) = delete;

  bool Made() const { return made_ && gid_ != 0; }
  const std::string& Name() const { return name_; }
  gid_t Gid() const { return gid_; }

 private:
  std::string name_;
  bool made_ = false;
  gid_t gid_ = 0;
};

// A user whose own group is `group` (a name or a number; 65534, the group of the
// host directories the tests share with other users, unless told).
class TestUser {
 public:
  explicit TestUser(const std::string& tag = "ck", const std::string& group = "65534")
      : name_("tarno" + tag + std::to_string(getpid() % 100000)) {
    if (!CanMakeUsers()) return;
    HostCommand("userdel --force " + name_);  // left by a test that was killed
    made_ = HostCommand("useradd --system --no-create-home --gid " + group +
                        " --shell /usr/sbin/nologin " + name_);
    if (const passwd* entry = made_ ? getpwnam(name_.c_str()) : nullptr) uid_ = entry->pw_uid;
  }
  ~TestUser() {
    if (made_) HostCommand("userdel --force " + name_);
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool Made() const { return made_ && uid_ != 0; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  // Why no user was made, for the skip.
  static std::string Needs() { return "root and useradd, to make a user of the host"; }

 private:
  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
};

}  // namespace tarno::test
