// SPDX-License-Identifier: MIT
#include "common/dos/apart_reading.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "common/system/dos_error.h"

namespace tarno {
namespace {

// The most of the file one request asks for.
constexpr std::uint32_t kMostPiece = 1u << 20;
// How often the cancel callback is asked while the work goes on.
constexpr int kPollMilliseconds = 100;
// What the child sends: a read request, or its result.
constexpr char kReadTag = 'R';
constexpr char kResultTag = 'D';
// Exit codes of a child that ended without a result.
constexpr int kWorkThrew = 70;

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool ReadExact(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sends all of it, never raising SIGPIPE when the other end is gone.
bool SendAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The data this process holds (VmData), which the child starts with.
std::uint64_t DataHeld() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::uint64_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmData:", 7) == 0) {
      kib = std::strtoull(line + 7, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kib << 10;
}

// The file as the child sees it: every read is asked of the parent.
class ServedFile final : public FileReader {
 public:
  ServedFile(int socket, const EntryInfo& info) : socket_(socket), info_(info) {}
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    char request[1 + 8 + 4];
    const auto piece = static_cast<std::uint32_t>(size < kMostPiece ? size : kMostPiece);
    request[0] = kReadTag;
    std::memcpy(request + 1, &position_, 8);
    std::memcpy(request + 9, &piece, 4);
    std::int32_t status = 0;
    std::uint32_t count = 0;
    if (!SendAll(socket_, request, sizeof request) || !ReadExact(socket_, &status, 4) ||
        !ReadExact(socket_, &count, 4) || count > piece || !ReadExact(socket_, buffer, count))
      return dos_error::kDiskRead;
    if (status != 0) return status;
    got = count;
    position_ += count;
    return dos_error::kNone;
  }
  int Rewind() override { return Seek(0); }
  int Seek(std::uint64_t offset) override {
    position_ = offset;
    return dos_error::kNone;
  }
  int Info(EntryInfo& info) const override {
    info = info_;
    return dos_error::kNone;
  }
  int CopyTo(int, const CopyCancel&) override { return dos_error::kAccessDenied; }
  bool IsHostFile(dev_t, ino_t) const override { return false; }

 private:
  int socket_;
  EntryInfo info_;
  std::uint64_t position_ = 0;
};

void Limit(int resource, rlim_t value) {
  const struct rlimit limit { value, value };
  setrlimit(resource, &limit);
}

[[noreturn]] void Child(int socket, const EntryInfo& info, const ApartLimits& limits,
                        std::uint64_t held, const ApartWork& work) {
  // The program's handlers (a stop flag, the terminal's emergency restore) are not the
  // child's: a signal ends it, and its end is the parent's to see.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                  SIGABRT, SIGPIPE, SIGXCPU, SIGWINCH})
    signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::set_terminate([] { _exit(kWorkThrew); });
  Limit(RLIMIT_CORE, 0);
  Limit(RLIMIT_FSIZE, 0);
  const struct rlimit cpu {
    static_cast<rlim_t>(limits.seconds), static_cast<rlim_t>(limits.seconds) + 1
  };
  setrlimit(RLIMIT_CPU, &cpu);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers' allocator asks for its address space as it goes, far past any
  // ceiling of this size: their build reads without one.
  Limit(RLIMIT_DATA, static_cast<rlim_t>(held + limits.memory));
#else
  (void)held;
#endif
  ServedFile file(socket, info);
  std::string result;
  try {
    result = work(file);
  } catch (...) {
    _exit(kWorkThrew);
  }
  const char tag = kResultTag;
  const auto length = static_cast<std::uint32_t>(result.size());
  if (!SendAll(socket, &tag, 1) || !SendAll(socket, &length, 4) ||
      !SendAll(socket, result.data(), result.size()))
    _exit(kWorkThrew);
  _exit(0);
}

// Answers the child's reads until it gives its result or goes.
ApartEnd Serve(int socket, pid_t child, FileReader& file, const ApartLimits& limits,
               std::string& result, const std::function<bool()>& cancelled) {
  std::uint64_t served = 0;
  std::vector<char> piece;
  for (;;) {
    struct pollfd ready {
      socket, POLLIN, 0
    };
    const int polled = poll(&ready, 1, kPollMilliseconds);
    if (cancelled && cancelled()) {
      kill(child, SIGKILL);
      return ApartEnd::kStopped;
    }
    if (polled < 0 && errno != EINTR) return ApartEnd::kFailed;
    if (polled <= 0) continue;
    char tag = 0;
    if (!ReadExact(socket, &tag, 1)) return ApartEnd::kFailed;  // it ended
    if (tag == kResultTag) {
      std::uint32_t length = 0;
      if (!ReadExact(socket, &length, 4)) return ApartEnd::kFailed;
      result.resize(length);
      return ReadExact(socket, result.data(), length) ? ApartEnd::kDone : ApartEnd::kFailed;
    }
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    if (tag != kReadTag || !ReadExact(socket, &offset, 8) || !ReadExact(socket, &size, 4) ||
        size > kMostPiece)
      return ApartEnd::kFailed;
    std::int32_t status = dos_error::kNone;
    std::size_t got = 0;
    piece.resize(size);
    if (served + size > limits.mostRead) {
      status = dos_error::kDiskRead;  // more than the work may ever need
    } else {
      status = file.Seek(offset);
      if (status == dos_error::kNone) status = file.Read(piece.data(), size, got);
    }
    served += got;
    const auto count = static_cast<std::uint32_t>(got);
    if (!SendAll(socket, &status, 4) || !SendAll(socket, &count, 4) ||
        !SendAll(socket, piece.data(), got))
      return ApartEnd::kFailed;
  }
}

}  // namespace

ApartEnd RunApart(FileReader& file, const EntryInfo& info, const ApartLimits& limits,
                  const ApartWork& work, std::string& result,
                  const std::function<bool()>& cancelled) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return ApartEnd::kNotStarted;
  const std::uint64_t held = DataHeld();
  const pid_t child = fork();
  if (child < 0) {
    close(pair[0]);
    close(pair[1]);
    return ApartEnd::kNotStarted;
  }
  if (child == 0) {
    close(pair[0]);
    Child(pair[1], info, limits, held, work);
  }
  close(pair[1]);
  const ApartEnd served = Serve(pair[0], child, file, limits, result, cancelled);
  close(pair[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (served != ApartEnd::kFailed) return served;
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
    return ApartEnd::kOutOfTime;
  return ApartEnd::kFailed;
}

}  // namespace tarno
