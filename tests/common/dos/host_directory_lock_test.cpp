// SPDX-License-Identifier: MIT
#include "common/dos/host_directory_lock.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace tarno {
namespace {

namespace fs = std::filesystem;
using Result = HostDirectoryLock::Result;
using State = HostLockProbe::State;
using test::RunInChild;
using test::ScratchDirectory;

// A scratch lock directory, world-writable and sticky as /run/lock, named by
// TARNO_LOCK_DIR for the life of the object; the scratch directory is opened for
// other users to pass through, as /srv and /run are.
class LockDirectory {
 public:
  LockDirectory() {
    chmod(dir.Path().c_str(), 0711);
    dir.MakeDirectory("locks");
    chmod((dir / "locks").c_str(), 01777);
    setenv("TARNO_LOCK_DIR", (dir / "locks").c_str(), 1);
  }
  ~LockDirectory() { unsetenv("TARNO_LOCK_DIR"); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "locks"))
      names.push_back(entry.path().filename());
    return names;
  }
  ScratchDirectory dir;
};

// Messages from a child: its exit code tells which of its steps went wrong.
constexpr int kChildLocked = 0;
constexpr int kChildNotLocked = 1;

// A child that takes the lock of directory, tells the parent through a pipe, and holds
// it until the parent closes its end.
class LockHolder {
 public:
  explicit LockHolder(const std::string& directory, bool as_nobody = false) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(test::kChildCannotDrop);
      HostDirectoryLock lock("tarnoreq");
      const char answer = lock.Acquire(directory) == Result::kLocked ? 'L' : 'N';
      if (write(to_parent[1], &answer, 1) != 1) _exit(2);
      char ignored;
      while (read(to_child[0], &ignored, 1) > 0) {
      }
      _exit(answer == 'L' ? kChildLocked : kChildNotLocked);
    }
    close(to_child[0]);
    close(to_parent[1]);
    release_ = to_child[1];
    char answer = 0;
    locked_ = read(to_parent[0], &answer, 1) == 1 && answer == 'L';
    close(to_parent[0]);
  }
  ~LockHolder() { End(); }
  bool Locked() const { return locked_; }
  pid_t Pid() const { return pid_; }
  void End() {
    if (release_ < 0) return;
    close(release_);
    release_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST(HostDirectoryLockTest, TheFileIsNamedByTheDirectorysDeviceAndInode) {
  EXPECT_EQ(HostLockFileName("tarnoreq", 0x803, 1234567), "tarnoreq-803-1234567.lock");
  EXPECT_EQ(HostLockFileName("tarnoreq", 0xfd01, 2), "tarnoreq-fd01-2.lock");
  unsetenv("TARNO_LOCK_DIR");
  EXPECT_EQ(HostLockDirectory(), "/run/lock");
  setenv("TARNO_LOCK_DIR", "", 1);
  EXPECT_EQ(HostLockDirectory(), "/run/lock") << "an empty variable counts as unset";
  setenv("TARNO_LOCK_DIR", "/srv/locks", 1);
  EXPECT_EQ(HostLockDirectory(), "/srv/locks");
  unsetenv("TARNO_LOCK_DIR");
}

TEST(HostDirectoryLockTest, OneHolderWhateverPathLeadsThereAndItsPidIsTold) {
  LockDirectory locks;
  const ScratchDirectory& dir = locks.dir;
  dir.MakeDirectory("REQ");
  fs::create_symlink(dir / "REQ", dir / "ALIAS");
  const mode_t old_umask = umask(077);
  HostDirectoryLock first("tarnoreq");
  ASSERT_EQ(first.Acquire(dir / "REQ"), Result::kLocked) << first.Problem();
  umask(old_umask);
  struct stat req {
  }, file{};
  ASSERT_EQ(stat((dir / "REQ").c_str(), &req), 0);
  EXPECT_EQ(first.LockPath(),
            dir / "locks/" + HostLockFileName("tarnoreq", req.st_dev, req.st_ino));
  ASSERT_EQ(stat(first.LockPath().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 0777, 0644u) << "readable by every user's server, whatever the umask";
  EXPECT_EQ(first.Acquire(dir / "ALIAS"), Result::kLocked) << "the same directory, kept";
  EXPECT_TRUE(first.HeldFor(dir / "ALIAS"));

  const auto probe_in_child = [&] {
    const HostLockProbe probe = ProbeHostDirectoryLock("tarnoreq", dir / "REQ");
    return probe.state == State::kHeld && probe.holderPid == getppid() ? 0 : 1;
  };
  EXPECT_EQ(RunInChild(probe_in_child), 0) << "another process is told the holder's pid";
  HostDirectoryLock second("tarnoreq");
  EXPECT_EQ(second.Acquire(dir / "ALIAS"), Result::kHeldElsewhere);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_TRUE(locks.Files().empty()) << "its own file goes with the lock";

  LockHolder child(dir / "REQ");
  ASSERT_TRUE(child.Locked());
  EXPECT_EQ(first.Acquire(dir / "REQ"), Result::kHeldElsewhere);
  EXPECT_EQ(first.HolderPid(), child.Pid());
  const HostLockProbe probe = ProbeHostDirectoryLock("tarnoreq", dir / "REQ");
  EXPECT_EQ(probe.state, State::kHeld);
  EXPECT_EQ(probe.holderPid, child.Pid());
  child.End();
  EXPECT_EQ(ProbeHostDirectoryLock("tarnoreq", dir / "REQ").state, State::kFree);
  EXPECT_EQ(first.Acquire(dir / "REQ"), Result::kLocked) << "free once its holder ended";
}

TEST(HostDirectoryLockTest, AProbeCreatesNothing) {
  LockDirectory locks;
  locks.dir.MakeDirectory("REQ");
  const HostLockProbe probe = ProbeHostDirectoryLock("tarnoreq", locks.dir / "REQ");
  EXPECT_EQ(probe.state, State::kFree);
  EXPECT_TRUE(locks.Files().empty());
  EXPECT_EQ(ProbeHostDirectoryLock("tarnoreq", locks.dir / "MISSING").state, State::kUnknown);
}

// The lock follows the directory, not its name: one removed and made again is another
// directory, with a lock of its own.
TEST(HostDirectoryLockTest, ADirectoryMadeAgainIsAnotherOne) {
  LockDirectory locks;
  const ScratchDirectory& dir = locks.dir;
  dir.MakeDirectory("REQ");
  HostDirectoryLock lock("tarnoreq");
  ASSERT_EQ(lock.Acquire(dir / "REQ"), Result::kLocked);
  const std::string old_file = lock.LockPath();
  // Made while the old one still exists, so it cannot have the old one's inode number
  // (a directory that had it would be found under the same lock file anyway).
  fs::rename(dir / "REQ", dir / "OLD");
  dir.MakeDirectory("REQ");
  fs::remove(dir / "OLD");
  EXPECT_FALSE(lock.HeldFor(dir / "REQ"));
  EXPECT_TRUE(lock.Held()) << "kept until the new one is had";

  {
    LockHolder other(dir / "REQ");
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(lock.Acquire(dir / "REQ"), Result::kHeldElsewhere);
    EXPECT_EQ(lock.HolderPid(), other.Pid());
  }
  ASSERT_EQ(lock.Acquire(dir / "REQ"), Result::kLocked);
  EXPECT_TRUE(lock.HeldFor(dir / "REQ"));
  EXPECT_NE(lock.LockPath(), old_file);
  EXPECT_FALSE(fs::exists(old_file)) << "the old directory's lock was given up";
  EXPECT_EQ(lock.Acquire(dir / "GONE"), Result::kUnavailable);
  EXPECT_NE(lock.Problem().find(dir / "GONE"), std::string::npos) << lock.Problem();
  EXPECT_TRUE(lock.HeldFor(dir / "REQ"));
}

// Servers of different users, root among them: a live holder keeps every other out,
// and a file left by a holder that ended serves the next one of any user.
TEST(HostDirectoryLockTest, NoUserDisplacesALiveHolderRootIncluded) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a holder as another user";
  LockDirectory locks;
  const ScratchDirectory& dir = locks.dir;
  dir.MakeDirectory("REQ");
  chmod((dir / "REQ").c_str(), 0755);
  HostDirectoryLock root("tarnoreq");
  {
    LockHolder nobody(dir / "REQ", true);
    ASSERT_TRUE(nobody.Locked());
    EXPECT_EQ(root.Acquire(dir / "REQ"), Result::kHeldElsewhere);
    EXPECT_EQ(root.HolderPid(), nobody.Pid());
    struct stat st {};
    ASSERT_EQ(stat(root.LockPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << "the holder's file stays, not replaced";
  }
  // Left behind by a holder that ended without giving it up (SIGKILL).
  const int left = RunInChild(
      [&] {
        HostDirectoryLock lock("tarnoreq");
        if (lock.Acquire(dir / "REQ") != Result::kLocked) return 1;
        _exit(0);
      },
      true);
  ASSERT_EQ(left, 0);
  ASSERT_EQ(root.Acquire(dir / "REQ"), Result::kLocked) << root.Problem();
  {
    LockHolder nobody(dir / "REQ", true);
    EXPECT_FALSE(nobody.Locked()) << "root's holding keeps another user out too";
  }
  const std::string file = root.LockPath();
  root.Release();
  EXPECT_TRUE(fs::exists(file)) << "another user's file is not removed";
  LockHolder nobody(dir / "REQ", true);
  EXPECT_TRUE(nobody.Locked()) << "a file of the other user, free, serves it again";
}

// The lock directory is everyone's: what another user puts under the lock's name is
// neither followed nor removed, and never hangs the program.
TEST(HostDirectoryLockTest, WhatIsPutUnderTheNameIsNotALock) {
  LockDirectory locks;
  const ScratchDirectory& dir = locks.dir;
  dir.MakeDirectory("REQ");
  dir.Write("ELSEWHERE", "kept\n");
  struct stat req {};
  ASSERT_EQ(stat((dir / "REQ").c_str(), &req), 0);
  const std::string name = dir / "locks/" + HostLockFileName("tarnoreq", req.st_dev, req.st_ino);
  struct Squat {
    const char* what;
    std::function<void()> plant;
  };
  const std::vector<Squat> squats = {
      {"a link", [&] { fs::create_symlink(dir / "ELSEWHERE", name); }},
      {"a directory", [&] { fs::create_directory(name); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0666), 0); }},
  };
  for (const Squat& squat : squats) {
    SCOPED_TRACE(squat.what);
    squat.plant();
    HostDirectoryLock lock("tarnoreq");
    EXPECT_EQ(lock.Acquire(dir / "REQ"), Result::kUnavailable);
    EXPECT_NE(lock.Problem().find(name), std::string::npos) << lock.Problem();
    EXPECT_EQ(ProbeHostDirectoryLock("tarnoreq", dir / "REQ").state, State::kUnknown);
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << "left as it was";
    fs::remove(name);
  }
  EXPECT_EQ(dir.Read("ELSEWHERE"), "kept\n");

  setenv("TARNO_LOCK_DIR", (dir / "NO-SUCH-DIR").c_str(), 1);
  HostDirectoryLock lock("tarnoreq");
  EXPECT_EQ(lock.Acquire(dir / "REQ"), Result::kUnavailable);
  EXPECT_NE(lock.Problem().find("NO-SUCH-DIR"), std::string::npos) << lock.Problem();
}

}  // namespace
}  // namespace tarno
