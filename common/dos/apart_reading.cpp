// SPDX-License-Identifier: MIT
#include "common/dos/apart_reading.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "common/system/dos_error.h"

namespace tarno {
namespace {

// The most of the file one read request asks for.
constexpr std::uint32_t kMostPiece = 1u << 20;
// How often the cancel callback is asked while the work goes on.
constexpr int kPollMilliseconds = 100;
// The messages: the program's request for a piece of work; the reader's request for
// bytes of the file, and its result.
constexpr char kWorkTag = 'W';
constexpr char kReadTag = 'R';
constexpr char kResultTag = 'D';
// The exit code of a reading process whose work threw.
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

// Every message opens with a head of this form: what it is and two numbers, the
// second the length of the bytes that follow it (for a read request, the bytes asked).
struct Head {
  char tag = 0;
  std::uint64_t first = 0;
  std::uint32_t second = 0;
};
constexpr std::size_t kHeadBytes = 1 + 8 + 4;

// One message in one send.
bool SendMessage(int fd, const Head& head, const char* bytes = nullptr, std::size_t size = 0) {
  std::string message(kHeadBytes, '\0');
  message[0] = head.tag;
  std::memcpy(message.data() + 1, &head.first, 8);
  std::memcpy(message.data() + 9, &head.second, 4);
  if (size > 0) message.append(bytes, size);
  return SendAll(fd, message.data(), message.size());
}

bool ReadHead(int fd, Head& head) {
  char bytes[kHeadBytes];
  if (!ReadExact(fd, bytes, sizeof bytes)) return false;
  head.tag = bytes[0];
  std::memcpy(&head.first, bytes + 1, 8);
  std::memcpy(&head.second, bytes + 9, 4);
  return true;
}

// The data this process holds (VmData), which the reading process starts with.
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

// The file as the reading process sees it: every read is asked of the program, and the
// last piece it gave is kept, so an archive smaller than one piece (most uploads) is
// asked for once however its reader seeks.
class ServedFile final : public FileReader {
 public:
  ServedFile(int socket, const EntryInfo& info) : socket_(socket), info_(info) {}
  int Read(char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (position_ < keptAt_ || position_ >= keptAt_ + kept_.size() || kept_.empty()) {
      const auto piece = static_cast<std::uint32_t>(size < kMostPiece ? size : kMostPiece);
      Head reply;
      if (!SendMessage(socket_, {kReadTag, position_, piece}) || !ReadHead(socket_, reply) ||
          reply.second > piece)
        return dos_error::kDiskRead;
      kept_.resize(reply.second);
      keptAt_ = position_;
      if (!ReadExact(socket_, kept_.data(), kept_.size())) return dos_error::kDiskRead;
      if (reply.first != 0) {
        kept_.clear();
        return static_cast<int>(reply.first);
      }
      if (kept_.empty()) return dos_error::kNone;  // the end of the file
    }
    const std::size_t from = static_cast<std::size_t>(position_ - keptAt_);
    got = std::min(size, kept_.size() - from);
    std::memcpy(buffer, kept_.data() + from, got);
    position_ += got;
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
  std::uint64_t keptAt_ = 0;
  std::string kept_;
};

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const struct rlimit limit { soft, hard };
  setrlimit(resource, &limit);
}

// The processor time this process has used, in whole seconds.
rlim_t SecondsUsed() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
}

// Closes every descriptor but the standard ones and `keep`: the reading process lives
// on beside the program, and a listing the program closes must not stay open (and
// locked) in it.
void CloseAllBut(int keep) {
  std::vector<int> open;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      if (fd > 2 && fd != keep && fd != dirfd(fds)) open.push_back(fd);
    }
    closedir(fds);
  } else {
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keep) open.push_back(fd);
  }
  for (const int fd : open) close(fd);
}

// The reading process: each piece of work as the program asks, until it closes the
// socket.
[[noreturn]] void ReadingProcess(int socket, const ApartLimits& limits, std::uint64_t held,
                                 const ApartWork& work) {
  CloseAllBut(socket);
  // The program's handlers (a stop flag, the terminal's emergency restore) are not this
  // process's: a signal ends it, and its end is the program's to see.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGFPE,
                                  SIGABRT, SIGPIPE, SIGXCPU, SIGWINCH})
    signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::set_terminate([] { _exit(kWorkThrew); });
  Limit(RLIMIT_CORE, 0, 0);
  Limit(RLIMIT_FSIZE, 0, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // The sanitizers' allocator asks for its address space as it goes, far past any
  // ceiling of this size: their build reads without one.
  Limit(RLIMIT_DATA, static_cast<rlim_t>(held + limits.memory),
        static_cast<rlim_t>(held + limits.memory));
#else
  (void)held;
#endif
  for (;;) {
    Head work_head;
    if (!ReadHead(socket, work_head) || work_head.tag != kWorkTag) _exit(0);  // it is done
    std::string request(work_head.second, '\0');
    if (!ReadExact(socket, request.data(), request.size())) _exit(0);
    EntryInfo info;
    info.size = work_head.first;
    info.regular = true;
    // Each piece of work has its own time: SIGXCPU ends the process past it.
    Limit(RLIMIT_CPU, SecondsUsed() + static_cast<rlim_t>(limits.seconds), RLIM_INFINITY);
    ServedFile file(socket, info);
    std::string result;
    try {
      result = work(file, request);
    } catch (...) {
      _exit(kWorkThrew);
    }
    if (!SendMessage(socket, {kResultTag, 0, static_cast<std::uint32_t>(result.size())},
                     result.data(), result.size()))
      _exit(kWorkThrew);
  }
}

}  // namespace

ApartReader::~ApartReader() { Stop(); }

void ApartReader::Stop() {
  if (process_ < 0) return;
  close(socket_);  // the reading process ends at once when it waits for work
  socket_ = -1;
  int status = 0;
  // One that is still at work is killed: its result is no one's now.
  if (waitpid(process_, &status, WNOHANG) == 0) {
    kill(process_, SIGKILL);
    while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  process_ = -1;
}

bool ApartReader::Start() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const std::uint64_t held = DataHeld();
  const pid_t child = fork();
  if (child < 0) {
    close(pair[0]);
    close(pair[1]);
    return false;
  }
  if (child == 0) {
    close(pair[0]);
    ReadingProcess(pair[1], limits_, held, work_);
  }
  close(pair[1]);
  process_ = child;
  socket_ = pair[0];
  return true;
}

ApartEnd ApartReader::Run(FileReader& file, const EntryInfo& info, const std::string& request,
                          std::string& result, const std::function<bool()>& cancelled) {
  if (process_ < 0 && !Start()) return ApartEnd::kNotStarted;
  ApartEnd end = ApartEnd::kFailed;
  if (SendMessage(socket_, {kWorkTag, info.size, static_cast<std::uint32_t>(request.size())},
                  request.data(), request.size()))
    end = Serve(file, result, cancelled);
  if (end == ApartEnd::kDone) return end;
  // Anything else leaves no process to trust: it goes, and the next work starts anew.
  close(socket_);
  socket_ = -1;
  int status = 0;
  if (end != ApartEnd::kFailed) kill(process_, SIGKILL);
  while (waitpid(process_, &status, 0) < 0 && errno == EINTR) {
  }
  process_ = -1;
  if (end == ApartEnd::kFailed && WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return ApartEnd::kOutOfTime;
  return end;
}

ApartEnd ApartReader::Serve(FileReader& file, std::string& result,
                            const std::function<bool()>& cancelled) {
  std::uint64_t served = 0;
  std::vector<char> piece;
  for (;;) {
    struct pollfd ready {
      socket_, POLLIN, 0
    };
    const int polled = poll(&ready, 1, kPollMilliseconds);
    if (cancelled && cancelled()) return ApartEnd::kStopped;
    if (polled < 0 && errno != EINTR) return ApartEnd::kFailed;
    if (polled <= 0) continue;
    Head head;
    if (!ReadHead(socket_, head)) return ApartEnd::kFailed;  // it ended
    if (head.tag == kResultTag) {
      result.resize(head.second);
      return ReadExact(socket_, result.data(), result.size()) ? ApartEnd::kDone : ApartEnd::kFailed;
    }
    if (head.tag != kReadTag || head.second > kMostPiece) return ApartEnd::kFailed;
    int status = dos_error::kNone;
    std::size_t got = 0;
    piece.resize(head.second);
    if (served + head.second > limits_.mostRead) {
      status = dos_error::kDiskRead;  // more than the work may ever need
    } else {
      status = file.Seek(head.first);
      if (status == dos_error::kNone) status = file.Read(piece.data(), head.second, got);
    }
    served += got;
    if (!SendMessage(
            socket_,
            {kReadTag, static_cast<std::uint64_t>(status), static_cast<std::uint32_t>(got)},
            piece.data(), got))
      return ApartEnd::kFailed;
  }
}

}  // namespace tarno
