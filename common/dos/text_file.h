// SPDX-License-Identifier: MIT
#pragma once
// DOS text files: code page 437 bytes, lines ending CR LF (CR alone and LF alone
// also end a line on reading), Ctrl-Z ends the text on reading, lines of more than
// 255 characters give their first 255 and the rest of the line is skipped. Written
// lines end CR LF and no Ctrl-Z is ever written. Buffered, constant memory.
//
// Sharing follows DOS through open file description locks: reading takes a shared
// lock, writing and appending an exclusive one, never waiting; a conflict is error 5.
// A create never empties a file whose lock it could not get.
//
// Opens return a DOS error number (0 for success) so each caller applies its own
// rule. Reading, writing and closing failures that no caller handles throw
// RunTimeError (run_time_error.h) with the error number and the file's name.
//
// The lines read come from text_line_reader, the bytes written go through
// text_writer, and where appending goes on is end_of_text's.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/dos/drive_back_end.h"
#include "common/dos/text_line_reader.h"
#include "common/dos/text_writer.h"
#include "common/text/bounded_text.h"

namespace tarno {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // closes, ignoring errors
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int OpenRead(std::string_view dos_path);
  // Reads from a file opened otherwise (an entry of a directory held open); `name`
  // names it in messages.
  void OpenReader(std::unique_ptr<FileReader> reader, std::string_view name);
  // Creates or empties the file and opens it for writing.
  int Create(std::string_view dos_path);
  // Opens an existing file for reading and writing at its end. If its last 128 bytes
  // (the whole file when shorter) hold a Ctrl-Z, the file is cut at the first one in
  // that stretch. A missing file gives 2.
  int OpenAppend(std::string_view dos_path);
  // Back to the first line of a file open for reading (Pascal's Reset on an open file).
  int Rewind();

  // Reading ends (as at the end of the file) after `bytes` more bytes, until the next
  // open or Rewind: a file that others write, of which only a few short lines are
  // wanted, is not read for ever when it is huge or holds no line end.
  void LimitReading(std::uint64_t bytes);

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  const std::string& Name() const { return dosName_; }
  // The open file's packed last-write time stamp (date high word, time low word).
  int GetTime(std::uint32_t& dos_time) const;

  // True when no line is left to read (end of the bytes, or a Ctrl-Z).
  bool AtEnd();
  // Reads the next line into `line` (cut to line's maximum as the text type does).
  // At the end it gives an empty line. Returns false when there was no line left.
  bool ReadLine(BoundedText& line);
  bool ReadLine(std::string& line);  // at most 255 characters
  // The next line (at most 255 characters) without a copy: in place in the file's
  // buffer until the following read. `got` is false when there was no line left.
  std::string_view NextLine(bool& got);

  // Lines read since the open (or Rewind).
  std::uint64_t LinesRead() const { return reader_.LinesRead(); }
  // When reading stopped at a Ctrl-Z that text follows (anything but more Ctrl-Zs,
  // blanks, NULs and line ends), the number of the line that holds the Ctrl-Z; 0 when
  // reading has not stopped so, or nothing but such padding follows. Reads the rest
  // of the file to find out; the file stays at its end.
  std::uint64_t CtrlZLineWithTextAfter();

  // Into the write buffer while it has room (the per-line path of a conversion); the
  // rest, and every error, through WriteBuffered.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Flush();
  // Flushes, then puts what was written on the disc (fdatasync): a line that must
  // outlast a power cut. A failure throws RunTimeError as a failed write does.
  void Sync();
  // Flushes and closes. Returns the DOS error number of a failed flush or close
  // (the file is closed all the same); 103 when it was not open.
  int Close();

 private:
  enum class Mode { kClosed, kRead, kWrite };
  void WriteBuffered(std::string_view text);
  // The error of a read while the file is not open for reading (103 or 104).
  [[noreturn]] void NotOpenForReading() const;
  // Open for writing on `fd` (0), or the DOS error number of `fd`'s append position.
  int StartWriting(int fd, bool append);

  Mode mode_ = Mode::kClosed;
  std::string dosName_;
  TextLineReader reader_;
  TextWriter writer_;
  int fd_ = -1;  // writing
};

}  // namespace tarno
