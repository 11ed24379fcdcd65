// SPDX-License-Identifier: MIT
#pragma once
// The lines of a DOS text file, read a stretch at a time from whichever drive holds it:
// a line ends at CR, LF or CR LF (the two may fall in different stretches), the text
// ends at the first Ctrl-Z, and a line of more than 255 characters gives its first 255,
// the rest of it skipped. Constant memory. A failed read throws RunTimeError with the
// source's DOS error number and the file's name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos/drive_back_end.h"
#include "common/dos/end_of_text.h"

namespace tarno {

class TextLineReader {
 public:
  // Reads `source` from its first line on, without a limit.
  void Start(std::unique_ptr<FileReader> source);
  // Back to the first line (the limit lifted): 0, or the DOS error number of the source.
  int Rewind();
  // The source let go.
  void Stop();
  const FileReader& Source() const { return *source_; }

  // Reading ends (as at the end of the file) after `bytes` more bytes, until the next
  // Start or Rewind.
  void LimitReading(std::uint64_t bytes) { budget_ = bytes; }

  // True when no line is left to read (end of the bytes, or a Ctrl-Z). `name` names the
  // file in the error of a failed read, here and below.
  bool AtEnd(const std::string& name);
  // The next line, in place in the reader's storage until the following read. `got` is
  // false when there was no line left (the line is then empty).
  std::string_view NextLine(bool& got, const std::string& name);
  // Lines read since the Start (or Rewind).
  std::uint64_t LinesRead() const { return lines_; }
  // When reading stopped at a Ctrl-Z that text follows (anything but padding), the number
  // of the line that holds the Ctrl-Z; 0 when reading has not stopped so, or nothing but
  // padding follows. Reads the rest of the file to find out; the text stays at its end.
  std::uint64_t CtrlZLineWithTextAfter(const std::string& name);

 private:
  static constexpr std::size_t kLongestLine = 255;
  void Reset();
  // Reads the next stretch; false at the end (or the limit).
  bool Fill(const std::string& name);
  // The first `byte` in [from, len_) of the stretch, or len_.
  std::size_t Find(char byte, std::size_t from) const;
  // The first CR, LF or Ctrl-Z in [from, len_), or len_.
  std::size_t FindLineEnd(std::size_t from);
  // Steps over the line end at `end`: CR, LF or CR LF. A Ctrl-Z stays: the text ends there.
  void PassLineEnd(std::size_t end);

  std::unique_ptr<FileReader> source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;  // the unread bytes of the stretch are [pos_, len_)
  std::size_t len_ = 0;
  bool eof_ = false;                   // the last read gave no bytes
  std::uint64_t budget_ = UINT64_MAX;  // bytes that may still be read; the rest counts as absent
  bool skipLf_ = false;  // a CR ended a stretch: an LF that starts the next belongs to it
  std::uint64_t lines_ = 0;
  bool endedAtCtrlZ_ = false;  // the last line read ended at a Ctrl-Z, not at a line end
  bool ctrlZChecked_ = false;
  std::uint64_t ctrlZLine_ = 0;
  char line_[kLongestLine] = {};  // a line gathered across stretches
  // Where the next of each line-end byte lies in the stretch (len_ for none), found by
  // memchr and kept until the reading passes it: each byte of a stretch is searched at
  // most once for each of the three, however the line ends of a file are mixed.
  struct LineEndMark {
    char byte;
    std::size_t at;
  };
  LineEndMark marks_[3] = {{'\r', 0}, {'\n', 0}, {kCtrlZ, 0}};
};

}  // namespace tarno
