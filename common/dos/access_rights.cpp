// SPDX-License-Identifier: MIT
#include "common/dos/access_rights.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace tarno {

// Puts the questions to the system by the effective user id. UserMay treats an empty path as the
// current directory and wants every asked right at once; with `rights` 0 it only tests that the
// path exists.
bool UserMay(const std::string& host_path, int rights) {
  int mode = 0;
  if ((rights & kMayRead) != 0) mode |= R_OK;
  if ((rights & kMayWrite) != 0) mode |= W_OK;
  if ((rights & kMayEnter) != 0) mode |= X_OK;
  return faccessat(AT_FDCWD, host_path.empty() ? "." : host_path.c_str(), mode, AT_EACCESS) == 0;
}

std::string EffectiveUserName() {
  const uid_t uid = geteuid();
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

bool RunsAsRoot() { return geteuid() == 0; }

}  // namespace tarno
