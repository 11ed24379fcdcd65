// SPDX-License-Identifier: MIT
#include "common/console/line_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/console/signals.h"
#include "common/text/code_page_437.h"

namespace tarno {

// True does not promise new bytes: a timeout with nothing read also gives true. The end of input
// or a failed poll or read latches ended_, so later calls return at once; a stop returns false but
// leaves ended_ alone.
bool LineInput::Fill(int timeout_ms) {
  if (ended_) return false;
  for (;;) {
    if (StopSignalArrived()) return false;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
    const int nfds = fds[1].fd >= 0 ? 2 : 1;
    const int ready = poll(fds, nfds, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ended_ = true;
      return false;
    }
    if (ready == 0) return true;  // nothing yet
    if (nfds == 2 && (fds[1].revents & POLLIN)) {
      DrainSignalWake();  // a resize is nothing to line input; a stop is seen above
      if (StopSignalArrived()) return false;
      // Only the signal pipe was ready, so poll again; a read now could block on fd_.
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    pending_.append(buffer, std::size_t(n));
    return true;
  }
}

// Given "ab\r\ncd", the first call returns "ab" and leaves "cd" pending, which comes out only with
// at_end.
std::optional<std::string> LineInput::TakeLine(bool at_end) {
  auto end = pending_.find('\n');
  std::string line;
  if (end != std::string::npos) {
    line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
  } else if (at_end && !pending_.empty()) {
    line.swap(pending_);  // a last line without its LF
  } else {
    return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Bytes that are not valid UTF-8 stay as they are.
  if (IsValidUtf8(line)) line = Utf8ToCp437(line, 0);
  return line;
}

bool LineInput::KeyWaiting() {
  if (pending_.find('\n') != std::string::npos) return true;
  Fill(0);
  if (pending_.find('\n') != std::string::npos) return true;
  // An unfinished last line counts as a key only once the input has ended, as ReadKey would
  // otherwise wait for its LF.
  return ended_ && !pending_.empty();
}

int LineInput::ReadKey() {
  auto line = ReadWholeLine();
  return line ? KeyOfLine(*line) : kEndOfInput;
}

std::optional<std::string> LineInput::ReadWholeLine() {
  for (;;) {
    if (auto line = TakeLine(false)) return line;
    if (!Fill(-1)) {
      // On a stop the unfinished line is not handed out; at the end of input it is.
      if (StopSignalArrived()) return std::nullopt;
      return TakeLine(true);
    }
  }
}

}  // namespace tarno
