// SPDX-License-Identifier: MIT
#pragma once
// The host-wide directories of the server (the lock directory, the state directory of
// the temporaries' notes) made private to one test program for its life: a test never
// meets a lock file or a note of another test, another build or a server of the host,
// and leaves none behind. Each is made as the package makes its own: this user's
// (root's), of the group of the other user tests run as (65534, nobody's), mode 3770,
// so a server run as that user in a child may use them too; only this user may use
// them where the group cannot be given (not root).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "support/scratch_directory.h"

namespace tarno::test {

// The group of the other user that tests run servers and children as.
constexpr gid_t kOtherUsersGroup = 65534;

// A directory made as the package makes /run/tarno and /var/lib/tarno.
inline void MakeServiceDirectory(const std::string& path) {
  mkdir(path.c_str(), 0700);
  const bool grouped = chown(path.c_str(), geteuid(), kOtherUsersGroup) == 0;
  chmod(path.c_str(), grouped ? 03770 : 0700);
}

class PrivateHostDirectories : public ::testing::Environment {
 public:
  void SetUp() override {
    scratch_ = std::make_unique<ScratchDirectory>();
    const ScratchDirectory& scratch = *scratch_;
    chmod(scratch.Path().c_str(), 0711);  // other users pass through, as through /run
    MakeServiceDirectory(scratch / "lock");
    MakeServiceDirectory(scratch / "state");
    setenv("TARNO_LOCK_DIR", (scratch / "lock").c_str(), 1);
    setenv("TARNO_STATE_DIR", (scratch / "state").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARNO_LOCK_DIR");
    unsetenv("TARNO_STATE_DIR");
    scratch_.reset();
  }

 private:
  std::unique_ptr<ScratchDirectory> scratch_;
};

// Installs the private directories for every test of the program that includes this
// header in one of its files (gtest owns the environment).
inline ::testing::Environment* const kPrivateHostDirectories =
    ::testing::AddGlobalTestEnvironment(new PrivateHostDirectories);

}  // namespace tarno::test
