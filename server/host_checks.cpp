// SPDX-License-Identifier: MIT
#include "server/host_checks.h"

#include "common/dos/host_directory_lock.h"

namespace tarno {

std::string LockDirectoryNote() {
  return "the lock directory is TARNO_LOCK_DIR, else /run/tarno, made at boot by "
         "systemd-tmpfiles from tarnoreq's tmpfiles.d file";
}

std::string LockDirectoryCheck() {
  const std::string problem = LockDirectoryProblem(HostLockDirectory());
  return problem.empty() ? problem : "lock directory " + problem + " (" + LockDirectoryNote() + ")";
}

}  // namespace tarno
