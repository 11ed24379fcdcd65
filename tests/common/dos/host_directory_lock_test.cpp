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

// The group of the other user the tests run holders as (nobody's own, 65534).
constexpr gid_t kServiceGroup = 65534;

// A scratch lock directory as the package makes /run/tarno: root's (here: this user's),
// of the service's group, mode 3770, named by TARNO_LOCK_DIR for the life of the
// object; the scratch directory is opened for other users to pass through, as /run is.
// Where the group cannot be given (not root), only this user may use it.
class LockDirectory {
 public:
  LockDirectory() {
    chmod(dir.Path().c_str(), 0711);
    dir.MakeDirectory("locks");
    const bool grouped = chown((dir / "locks").c_str(), geteuid(), kServiceGroup) == 0;
    chmod((dir / "locks").c_str(), grouped ? 03770 : 0700);
    if (const char* before = getenv("TARNO_LOCK_DIR")) before_ = before;
    setenv("TARNO_LOCK_DIR", (dir / "locks").c_str(), 1);
  }
  ~LockDirectory() {
    if (before_.empty()) {
      unsetenv("TARNO_LOCK_DIR");
    } else {
      setenv("TARNO_LOCK_DIR", before_.c_str(), 1);
    }
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "locks"))
      names.push_back(entry.path().filename());
    return names;
  }
  ScratchDirectory dir;

 private:
  std::string before_;
};

// Messages from a child: its exit code tells which of its steps went wrong.
constexpr int kChildLocked = 0;
constexpr int kChildNotLocked = 1;

// A child that takes the lock of directory, tells the parent through a pipe, and holds
// it until the parent closes its end; then it gives it up.
class LockHolder {
 public:
  explicit LockHolder(const std::string& directory, bool as_nobody = false) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      if (as_nobody &&
          (setgroups(0, nullptr) != 0 || setgid(kServiceGroup) != 0 || setuid(65534) != 0))
        _exit(test::kChildCannotDrop);
      HostDirectoryLock lock("tarnoreq");
      const char answer = lock.Acquire(directory) == Result::kLocked ? 'L' : 'N';
      if (write(to_parent[1], &answer, 1) != 1) _exit(2);
      char ignored;
      while (read(to_child[0], &ignored, 1) > 0) {
      }
      lock.Release();  // as a holder that ends cleanly (_exit runs no destructor)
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
  EXPECT_EQ(HostLockDirectory(), "/run/tarno");
  setenv("TARNO_LOCK_DIR", "", 1);
  EXPECT_EQ(HostLockDirectory(), "/run/tarno") << "an empty variable counts as unset";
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

// Servers of different users of the service's group, root among them: a live holder
// keeps every other out, and a file left by a holder that ended serves the next one of
// any user.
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
  EXPECT_TRUE(locks.Files().empty()) << "a holder that ends cleanly removes its file";
  // Left behind by a holder that ended without giving it up (SIGKILL).
  const auto left_behind = [&](bool as_nobody) {
    return RunInChild(
        [&] {
          HostDirectoryLock lock("tarnoreq");
          if (lock.Acquire(dir / "REQ") != Result::kLocked) return 1;
          _exit(0);
        },
        as_nobody);
  };
  ASSERT_EQ(left_behind(true), 0);
  ASSERT_EQ(root.Acquire(dir / "REQ"), Result::kLocked) << "taken over: " << root.Problem();
  {
    LockHolder nobody(dir / "REQ", true);
    EXPECT_FALSE(nobody.Locked()) << "root's holding keeps another user out too";
  }
  root.Release();
  EXPECT_TRUE(locks.Files().empty()) << "root removes the file it took over";

  // Root's file left behind: the other user takes it over, and since the sticky bit
  // keeps it root's to remove, leaves it for the next holder, who takes it over again.
  ASSERT_EQ(left_behind(false), 0);
  {
    LockHolder nobody(dir / "REQ", true);
    EXPECT_TRUE(nobody.Locked()) << "a file of another user, free, serves it";
  }
  ASSERT_EQ(locks.Files().size(), 1u);
  ASSERT_EQ(root.Acquire(dir / "REQ"), Result::kLocked) << root.Problem();
  root.Release();
  EXPECT_TRUE(locks.Files().empty());
}

// Holders that end cleanly, over and over, leave no file behind, and two that race for
// one directory never both hold it.
TEST(HostDirectoryLockTest, HoldersThatEndLeaveNoFileAndNeverTwoHoldAtOnce) {
  LockDirectory locks;
  locks.dir.MakeDirectory("REQ");
  const std::string req = locks.dir / "REQ";
  for (int round = 0; round < 50; ++round) {
    LockHolder a(req);
    HostDirectoryLock b("tarnoreq");
    const bool b_locked = b.Acquire(req) == Result::kLocked;
    EXPECT_NE(a.Locked(), b_locked) << "round " << round;
    a.End();
    b.Release();
    ASSERT_TRUE(locks.Files().empty()) << "round " << round;
  }
}

// What is put under the lock's name that is no lock file is neither followed nor
// removed, never hangs the program, and is named in the problem.
TEST(HostDirectoryLockTest, WhatIsPutUnderTheNameIsNotALock) {
  LockDirectory locks;
  const ScratchDirectory& dir = locks.dir;
  dir.MakeDirectory("REQ");
  dir.Write("ELSEWHERE", "kept\n");
  struct stat req {};
  ASSERT_EQ(stat((dir / "REQ").c_str(), &req), 0);
  const std::string name = dir / "locks/" + HostLockFileName("tarnoreq", req.st_dev, req.st_ino);
  const auto file_of_mode = [&](mode_t mode) {
    dir.Write("locks/" + fs::path(name).filename().string(), "");
    chmod(name.c_str(), mode);
  };
  struct Squat {
    const char* what;
    std::function<void()> plant;
    const char* said;
  };
  const std::vector<Squat> squats = {
      {"a link", [&] { fs::create_symlink(dir / "ELSEWHERE", name); }, "a link"},
      {"a directory", [&] { fs::create_directory(name); }, "a directory"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); }, "a FIFO"},
      {"a file of two links",
       [&] {
         file_of_mode(0644);
         fs::create_hard_link(name, dir / "locks/OTHER");
       },
       "a file of 2 links"},
      {"a file of mode 0600", [&] { file_of_mode(0600); }, "of mode 0600, not 0644"},
      {"a file of mode 0666", [&] { file_of_mode(0666); }, "of mode 0666, not 0644"},
  };
  for (const Squat& squat : squats) {
    SCOPED_TRACE(squat.what);
    squat.plant();
    HostDirectoryLock lock("tarnoreq");
    EXPECT_EQ(lock.Acquire(dir / "REQ"), Result::kUnavailable);
    EXPECT_NE(lock.Problem().find(name + ": " + squat.said), std::string::npos) << lock.Problem();
    const HostLockProbe probe = ProbeHostDirectoryLock("tarnoreq", dir / "REQ");
    EXPECT_EQ(probe.state, State::kUnknown);
    EXPECT_NE(probe.problem.find(squat.said), std::string::npos) << probe.problem;
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << "left as it was";
    fs::remove(name);
    fs::remove(dir / "locks/OTHER");
  }
  EXPECT_EQ(dir.Read("ELSEWHERE"), "kept\n");
}

// A lock directory where another user may make names, or remove them, is refused before
// anything is made in it, and so is one that is not there.
TEST(HostDirectoryLockTest, ALockDirectoryOthersMayChangeIsRefused) {
  ScratchDirectory dir;
  dir.MakeDirectory("REQ");
  dir.Write("FILE", "");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"writable by every user, sticky as /run/lock",
       [](const std::string& d) {
         fs::create_directory(d);
         chmod(d.c_str(), 01777);
       },
       "every user may write into it"},
      {"writable by its group without the sticky bit",
       [](const std::string& d) {
         fs::create_directory(d);
         chmod(d.c_str(), 0770);
       },
       "no sticky bit"},
      {"missing", [](const std::string&) {}, "No such file or directory"},
      {"a file", [&](const std::string& d) { fs::create_symlink(dir / "FILE", d); },
       "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string locks = dir / (std::string("locks-") + std::to_string(&c - cases.data()));
    c.make(locks);
    setenv("TARNO_LOCK_DIR", locks.c_str(), 1);
    EXPECT_NE(LockDirectoryProblem(locks).find(c.said), std::string::npos)
        << LockDirectoryProblem(locks);
    HostDirectoryLock lock("tarnoreq");
    EXPECT_EQ(lock.Acquire(dir / "REQ"), Result::kUnavailable);
    EXPECT_NE(lock.Problem().find(locks), std::string::npos) << lock.Problem();
    EXPECT_EQ(ProbeHostDirectoryLock("tarnoreq", dir / "REQ").state, State::kUnknown);
    if (fs::is_directory(locks)) {
      EXPECT_TRUE(fs::is_empty(locks)) << "nothing made in it";
    }
  }
  if (geteuid() == 0) {
    const std::string theirs = dir / "theirs";
    fs::create_directory(theirs);
    chmod(theirs.c_str(), 0755);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_NE(LockDirectoryProblem(theirs).find("belongs to user 65534"), std::string::npos)
        << LockDirectoryProblem(theirs);
  }
  unsetenv("TARNO_LOCK_DIR");
}

}  // namespace
}  // namespace tarno
