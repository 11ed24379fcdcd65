// SPDX-License-Identifier: MIT
#include "common/dos/text_line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/dos/end_of_text.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"

namespace tarno {
namespace {

// Cuts a byte stream into lines over a buffer that holds one stretch at a time. NextLine and AtEnd
// call Fill when the unread part runs out, FindLineEnd picks the nearest end byte, and PassLineEnd
// steps over it. A line whole in the stretch is returned as a view into the buffer, one that
// crosses stretches is gathered in line_. Either view lasts only until a later read overwrites
// that storage. Start must come before any reading, since it supplies source and buffer.
constexpr std::size_t kStretch = 128 * 1024;

}  // namespace

void TextLineReader::Start(std::unique_ptr<FileReader> source) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kStretch);
  source_ = std::move(source);
  Reset();
}

int TextLineReader::Rewind() {
  // The state is reset only once the source has gone back, so a failure leaves position and count
  // as they were.
  if (const int error = source_->Rewind(); error != dos_error::kNone) return error;
  Reset();
  return dos_error::kNone;
}

void TextLineReader::Stop() {
  source_.reset();
  Reset();
}

void TextLineReader::Reset() {
  // With pos_ equal to len_ the next read must go through Fill, which also renews marks_; they
  // need no reset here.
  pos_ = len_ = 0;
  eof_ = skipLf_ = false;
  budget_ = UINT64_MAX;
  lines_ = 0;
  endedAtCtrlZ_ = ctrlZChecked_ = false;
  ctrlZLine_ = 0;
}

bool TextLineReader::Fill(const std::string& name) {
  if (eof_) return false;
  pos_ = len_ = 0;
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kStretch, budget_));
  // A spent budget looks like the end of the file, without touching the source.
  if (want == 0) {
    eof_ = true;
    return false;
  }
  std::size_t got = 0;
  if (const int error = source_->Read(buffer_.get(), want, got); error != dos_error::kNone) {
    throw RunTimeError(error, "reading " + name);
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  len_ = got;
  budget_ -= len_;
  for (LineEndMark& mark : marks_) mark.at = Find(mark.byte, 0);
  return true;
}

std::size_t TextLineReader::Find(char byte, std::size_t from) const {
  const void* const at = std::memchr(buffer_.get() + from, byte, len_ - from);
  return at == nullptr ? len_
                       : static_cast<std::size_t>(static_cast<const char*>(at) - buffer_.get());
}

std::size_t TextLineReader::FindLineEnd(std::size_t from) {
  std::size_t end = len_;
  for (LineEndMark& mark : marks_) {
    // A mark at or beyond `from` still holds. In "a LF b CR" with `from` 2, LF (at 1) is searched
    // again and becomes 4, while CR stays at 3 and wins.
    if (mark.at < from) mark.at = Find(mark.byte, from);
    end = std::min(end, mark.at);
  }
  return end;
}

bool TextLineReader::AtEnd(const std::string& name) {
  for (;;) {
    if (pos_ == len_ && !Fill(name)) return true;
    if (skipLf_) {
      // Cleared whatever the byte is, or a later LF that ends an empty line would be swallowed.
      skipLf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    return buffer_[pos_] == kCtrlZ;
  }
}

void TextLineReader::PassLineEnd(std::size_t end) {
  const char c = buffer_[end];
  // Left on a Ctrl-Z, so AtEnd keeps answering true.
  pos_ = end;
  if (c == kCtrlZ) {
    endedAtCtrlZ_ = true;
    return;
  }
  ++pos_;
  if (c != '\r') return;
  if (pos_ < len_) {
    if (buffer_[pos_] == '\n') ++pos_;
  } else {
    skipLf_ = true;  // the LF, if any, comes with the next stretch
  }
}

std::string_view TextLineReader::NextLine(bool& got, const std::string& name) {
  got = false;
  if ((pos_ == len_ || skipLf_ || buffer_[pos_] == kCtrlZ) && AtEnd(name)) return {};
  got = true;
  ++lines_;
  std::size_t end = FindLineEnd(pos_);
  if (end < len_) {
    // Most lines lie whole in the stretch: handed out from there, without a copy.
    const char* const text = buffer_.get() + pos_;
    const std::size_t kept = std::min(end - pos_, kLongestLine);
    PassLineEnd(end);
    return {text, kept};
  }
  // The line goes on in the next stretch: gathered in line_.
  std::size_t kept = 0;
  for (;;) {
    if (kept < kLongestLine) {
      const std::size_t take = std::min(end - pos_, kLongestLine - kept);
      std::memcpy(line_ + kept, buffer_.get() + pos_, take);
      kept += take;
    }
    // The bytes are copied by now, so Fill may overwrite the buffer.
    pos_ = end;
    if (end < len_) {
      PassLineEnd(end);
      return {line_, kept};
    }
    if (!Fill(name)) return {line_, kept};  // a last line without a line end
    end = FindLineEnd(pos_);
  }
}

// "A Ctrl-Z B" gives 1, "A CR LF Ctrl-Z B" gives 2.
std::uint64_t TextLineReader::CtrlZLineWithTextAfter(const std::string& name) {
  if (ctrlZChecked_) return ctrlZLine_;
  if (!AtEnd(name) || pos_ >= len_ || buffer_[pos_] != kCtrlZ) return 0;
  ctrlZChecked_ = true;
  // A line cut by the Ctrl-Z was counted; a Ctrl-Z at the start of a line stands on
  // the next one.
  const std::uint64_t line = lines_ + (endedAtCtrlZ_ ? 0 : 1);
  std::size_t i = pos_ + 1;
  bool text = false;
  while (!text) {
    for (; i < len_ && !text; ++i) text = !IsPaddingAfterEnd(buffer_[i]);
    if (text || !Fill(name)) break;
    i = 0;
  }
  // Whatever was read, the text still ends at the Ctrl-Z.
  pos_ = len_ = 0;
  // Needed when text was found before the source ran out: another Fill would read on past the
  // Ctrl-Z.
  eof_ = true;
  ctrlZLine_ = text ? line : 0;
  return ctrlZLine_;
}

}  // namespace tarno
