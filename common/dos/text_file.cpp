// SPDX-License-Identifier: MIT
#include "common/dos/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/dos/dos_drives.h"
#include "common/dos/dos_time.h"
#include "common/dos/end_of_text.h"
#include "common/dos/file_locks.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"

namespace tarno {

// Reads or writes one text file under a DOS name. mode_ selects the live half: reader_ takes its
// text from a FileReader, while writer_ buffers text for the descriptor fd_. The opening methods
// close what was open and set mode_ last, so a failed open leaves the object closed. They and
// Close return DOS error numbers, whereas the reading and writing methods throw RunTimeError. The
// last buffered text is written by Close, so a caller that must know whether it arrived calls
// Close itself.
TextFile::~TextFile() {
  if (mode_ == Mode::kClosed) return;
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; the error was the caller's to see through Close.
  }
}

int TextFile::OpenRead(std::string_view dos_path) {
  if (IsOpen()) Close();
  // Stored before anything can fail, so a read or write after a failed open names this file in its
  // error.
  dosName_.assign(dos_path);
  const DrivePath source = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (source.error != dos_error::kNone) return source.error;
  std::unique_ptr<FileReader> reader;
  if (int error = source.backEnd->OpenRead(source.path, reader); error != dos_error::kNone)
    return error;
  // Reading leaves fd_ unset, so GetTime has to ask the reader's source for the time.
  reader_.Start(std::move(reader));
  mode_ = Mode::kRead;
  return dos_error::kNone;
}

void TextFile::OpenReader(std::unique_ptr<FileReader> reader, std::string_view name) {
  if (IsOpen()) Close();
  dosName_.assign(name);
  reader_.Start(std::move(reader));
  mode_ = Mode::kRead;
}

int TextFile::Create(std::string_view dos_path) {
  if (IsOpen()) Close();
  dosName_.assign(dos_path);
  HostPath host = ResolveForWriting(dos_path, PathUse::kCreate);
  if (host.error != dos_error::kNone) return host.error;
  int fd = -1;
  if (int error = OpenShared(host.path, OpenIntent::kCreate, fd); error != dos_error::kNone)
    return error;
  return StartWriting(fd, false);
}

int TextFile::OpenAppend(std::string_view dos_path) {
  if (IsOpen()) Close();
  dosName_.assign(dos_path);
  HostPath host = ResolveForWriting(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  int fd = -1;
  if (int error = OpenShared(host.path, OpenIntent::kUpdate, fd); error != dos_error::kNone)
    return error;
  return StartWriting(fd, true);
}

// Takes over fd: it is closed here when positioning fails, and otherwise kept until Close.
int TextFile::StartWriting(int fd, bool append) {
  if (append) {
    if (const int error = MoveToAppendPosition(fd); error != dos_error::kNone) {
      close(fd);
      return error;
    }
  }
  fd_ = fd;
  writer_.Start(fd);
  mode_ = Mode::kWrite;
  return dos_error::kNone;
}

int TextFile::Rewind() {
  if (mode_ == Mode::kClosed) return dos_error::kFileNotOpen;
  if (mode_ != Mode::kRead) return dos_error::kNotOpenForInput;
  return reader_.Rewind();
}

void TextFile::LimitReading(std::uint64_t bytes) { reader_.LimitReading(bytes); }

int TextFile::GetTime(std::uint32_t& dos_time) const {
  dos_time = 0;
  if (mode_ == Mode::kClosed) return dos_error::kFileNotOpen;
  if (mode_ == Mode::kRead) {
    EntryInfo info;
    if (const int error = reader_.Source().Info(info); error != dos_error::kNone) return error;
    dos_time = info.dosTime;
    return dos_error::kNone;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  dos_time = PackDosTime(st.st_mtime);
  return dos_error::kNone;
}

// Always throws; AtEnd and NextLine go on to use reader_ without a further check.
void TextFile::NotOpenForReading() const {
  throw RunTimeError(mode_ == Mode::kClosed ? dos_error::kFileNotOpen : dos_error::kNotOpenForInput,
                     "reading " + dosName_);
}

bool TextFile::AtEnd() {
  if (mode_ != Mode::kRead) NotOpenForReading();
  return reader_.AtEnd(dosName_);
}

std::string_view TextFile::NextLine(bool& got) {
  if (mode_ != Mode::kRead) NotOpenForReading();
  return reader_.NextLine(got, dosName_);
}

bool TextFile::ReadLine(BoundedText& line) {
  bool got = false;
  // The line is overwritten even when false is returned, so a loop has to test the result and not
  // the text.
  line.Assign(NextLine(got));
  return got;
}

bool TextFile::ReadLine(std::string& line) {
  bool got = false;
  line.assign(NextLine(got));
  return got;
}

std::uint64_t TextFile::CtrlZLineWithTextAfter() {
  return mode_ == Mode::kRead ? reader_.CtrlZLineWithTextAfter(dosName_) : 0;
}

// Not in line where it is called: there the compiler knows that a text of a Pascal
// string has at most 255 characters, and copies one with `rep movsq`, which takes longer
// to start than libc's memcpy takes for the whole of such a text.
void TextFile::Write(std::string_view text) {
  // The mode is tested only in WriteBuffered, which keeps this path short but relies on Append
  // returning false while the writer is not started.
  if (!writer_.Append(text)) WriteBuffered(text);
}

void TextFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFile::WriteBuffered(std::string_view text) {
  if (mode_ != Mode::kWrite) {
    throw RunTimeError(
        mode_ == Mode::kClosed ? dos_error::kFileNotOpen : dos_error::kNotOpenForOutput,
        "writing " + dosName_);
  }
  writer_.Write(text, dosName_);
}

void TextFile::Flush() {
  if (mode_ == Mode::kClosed) throw RunTimeError(dos_error::kFileNotOpen, "writing " + dosName_);
  if (mode_ == Mode::kWrite) writer_.Flush(dosName_);
}

void TextFile::Sync() {
  // Buffered text must reach the descriptor first, as fdatasync covers only what was written to
  // it. Flush also throws here for a closed file.
  Flush();
  if (mode_ == Mode::kWrite && fdatasync(fd_) != 0)
    throw RunTimeError(WriteErrorNumber(errno), "writing " + dosName_);
}

int TextFile::Close() {
  if (mode_ == Mode::kClosed) return dos_error::kFileNotOpen;
  int error = 0;
  // A failed flush is remembered instead of leaving at once, so the descriptor is still closed.
  // The first error wins: a flush error is returned even if close fails too.
  if (mode_ == Mode::kWrite) {
    try {
      writer_.Flush(dosName_);
    } catch (const RunTimeError& e) {
      error = e.Number();
    }
    writer_.Stop();
    // Closing the descriptor also gives up its lock.
    if (close(fd_) != 0 && errno != EINTR && error == 0) error = WriteErrorNumber(errno);
    // Cleared even after a failed close, since Linux has normally released the number by then and
    // another file may receive it.
    fd_ = -1;
  }
  reader_.Stop();
  mode_ = Mode::kClosed;
  return error;
}

}  // namespace tarno
