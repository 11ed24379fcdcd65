// SPDX-License-Identifier: MIT
#pragma once
// A user of the host made for one test, as a sysop makes the service's user: a system
// user without a home or a login, in the group of the other user the tests' host
// directories are shared with (65534), removed again at the end. Only root can make
// one (with useradd): elsewhere Made() is false and the test skips, saying so.

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "support/shell.h"

namespace tarno::test {

class TestUser {
 public:
  TestUser() : name_("tarnock" + std::to_string(getpid() % 100000)) {
    if (geteuid() != 0 || system("command -v useradd >/dev/null 2>&1") != 0) return;
    Remove();  // left by a test that was killed
    made_ = system(("useradd --system --no-create-home --gid 65534 --shell /usr/sbin/nologin " +
                    name_ + " >/dev/null 2>&1")
                       .c_str()) == 0;
    if (const passwd* entry = made_ ? getpwnam(name_.c_str()) : nullptr) uid_ = entry->pw_uid;
  }
  ~TestUser() {
    if (made_) Remove();
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool Made() const { return made_ && uid_ != 0; }
  const std::string& Name() const { return name_; }
  uid_t Uid() const { return uid_; }
  // Why no user was made, for the skip.
  static std::string Needs() { return "root and useradd, to make a user of the host"; }

 private:
  void Remove() const {
    [[maybe_unused]] const int removed = system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }

  std::string name_;
  bool made_ = false;
  uid_t uid_ = 0;
};

}  // namespace tarno::test
