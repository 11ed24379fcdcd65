// SPDX-License-Identifier: MIT
#include "common/dos/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/dos/dos_drives.h"
#include "common/dos/dos_time.h"
#include "common/dos/drive_back_end.h"
#include "common/dos/file_locks.h"
#include "common/system/dos_error.h"
#include "common/system/run_time_error.h"
#include "common/system/write_all.h"
#include "common/text/listing_line.h"

namespace tarno {
namespace {

constexpr std::size_t kBufferSize = 128 * 1024;
// A long output asks the disc to take each stretch of this size once it is written,
// so that the sync of a replaced file at its end (and the disc's own writing) overlaps
// the conversion rather than waiting for all of it at once.
constexpr std::uint64_t kWritebackStretch = 8 * 1024 * 1024;
constexpr std::size_t kLongestLine = 255;
constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

enum class Mode { kClosed, kRead, kWrite };

int WriteErrorNumber(int err) {
  int number = DosErrorFromErrno(err, true);
  return number == dos_error::kDriveNotReady ? number : dos_error::kDiskWrite;
}

// The index of the first CR, LF or Ctrl-Z in [from, to), or `to`. This is the
// per-line hot spot: sixteen bytes a step with SSE2 (every x86-64 has it), else
// eight a step in a plain word, where a word with no byte below 27 holds none of
// them and a hit on another control code (a tab) restarts the scan after it (the
// lowest byte the test flags is always a true one).
std::size_t FindLineEnd(const char* bytes, std::size_t from, std::size_t to) {
  auto is_end = [](char c) { return c == '\r' || c == '\n' || c == kCtrlZ; };
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i z = _mm_set1_epi8(kCtrlZ);
  // Two vectors a step while 32 bytes are left: most lines end within the first 64.
  while (i + 32 <= to) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16));
    __m128i hits_a = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf)),
                                  _mm_cmpeq_epi8(a, z));
    __m128i hits_b = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)),
                                  _mm_cmpeq_epi8(b, z));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits_a)) |
                          (static_cast<unsigned>(_mm_movemask_epi8(hits_b)) << 16);
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    i += 32;
  }
  while (i + 16 <= to) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                _mm_cmpeq_epi8(v, z));
    if (int mask = _mm_movemask_epi8(hits); mask != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    i += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    while (i + 8 <= to) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      std::uint64_t below = (word - kOnes * 27) & ~word & kHighs;
      if (below == 0) {
        i += 8;
        continue;
      }
      std::size_t hit = i + static_cast<std::size_t>(std::countr_zero(below) >> 3);
      if (is_end(bytes[hit])) return hit;
      i = hit + 1;
    }
  }
  for (; i < to; ++i) {
    if (is_end(bytes[i])) return i;
  }
  return to;
}

}  // namespace

struct TextFile::Impl {
  int fd = -1;                         // writing
  std::unique_ptr<FileReader> reader;  // reading, from whichever drive holds the file
  Mode mode = Mode::kClosed;
  std::unique_ptr<char[]> buffer;
  // Reading: the unread bytes are [pos, len). Writing: the TextFile's writeAt_ and
  // writeEnd_ say what waits and what room is left.
  std::size_t pos = 0;
  std::size_t len = 0;
  bool eof = false;  // the last read returned no bytes
  // Bytes that may still be read from the file (LimitReading); the rest counts as absent.
  std::uint64_t readBudget = UINT64_MAX;
  bool skipLf = false;        // a CR ended a stretch: an LF that starts the next belongs to it
  std::uint64_t lines = 0;    // lines read
  bool endedAtCtrlZ = false;  // the last line read ended at a Ctrl-Z, not at a line end
  std::uint64_t ctrlZLine = 0;
  bool ctrlZChecked = false;
  char line[kLongestLine + kReadableAfterLine] = {};
  // Where the line last read lies: in the buffer itself, or in `line` when it was
  // gathered across stretches. Valid until the next read.
  const char* lineText = line;

  void Reset() {
    pos = len = 0;
    eof = skipLf = false;
    readBudget = UINT64_MAX;
    lines = 0;
    endedAtCtrlZ = ctrlZChecked = false;
    ctrlZLine = 0;
  }

  void EnsureBuffer() {
    // The bytes past the stretch are there to be read past a line's end, zero until a
    // long stretch is read.
    if (!buffer) buffer = std::make_unique<char[]>(kBufferSize + kReadableAfterLine);
  }

  // Reads the next stretch of the file; false at its end. Throws on a read error.
  bool Fill(const std::string& name) {
    if (eof) return false;
    pos = len = 0;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, readBudget));
    if (want == 0) {
      eof = true;
      return false;
    }
    std::size_t got = 0;
    if (const int error = reader->Read(buffer.get(), want, got); error != dos_error::kNone) {
      throw RunTimeError(error, "reading " + name);
    }
    if (got == 0) {
      eof = true;
      return false;
    }
    len = got;
    readBudget -= len;
    return true;
  }

  bool AtEnd(const std::string& name) {
    for (;;) {
      if (pos == len && !Fill(name)) return true;
      if (skipLf) {
        skipLf = false;
        if (buffer[pos] == '\n') {
          ++pos;
          continue;
        }
      }
      return buffer[pos] == kCtrlZ;
    }
  }

  // Steps over the line end at `end`: CR, LF or CR LF. A Ctrl-Z stays: the text ends there.
  void PassLineEnd(std::size_t end) {
    char c = buffer[end];
    pos = end;
    if (c == kCtrlZ) {
      endedAtCtrlZ = true;
      return;
    }
    ++pos;
    if (c != '\r') return;
    if (pos < len) {
      if (buffer[pos] == '\n') ++pos;
    } else {
      skipLf = true;  // the LF, if any, comes with the next stretch
    }
  }

  // Reads one line; gives its length, or kUnknown when none was left.
  std::size_t ReadLine(const std::string& name) {
    if ((pos == len || skipLf || buffer[pos] == kCtrlZ) && AtEnd(name)) return kUnknown;
    std::size_t end = FindLineEnd(buffer.get(), pos, len);
    if (end < len) {
      // Most lines lie whole in the buffer: handed out from there, without a copy.
      // Past 255 characters the rest of the line is skipped.
      lineText = buffer.get() + pos;
      std::size_t kept = std::min(end - pos, kLongestLine);
      PassLineEnd(end);
      return kept;
    }
    // The line goes on in the next stretch: gathered in `line`.
    lineText = line;
    std::size_t kept = 0;
    for (;;) {
      if (kept < kLongestLine) {
        std::size_t take = std::min(end - pos, kLongestLine - kept);
        std::memcpy(line + kept, buffer.get() + pos, take);
        kept += take;
      }
      pos = end;
      if (end < len) {
        PassLineEnd(end);
        return kept;
      }
      if (!Fill(name)) return kept;  // a last line without a line end
      end = FindLineEnd(buffer.get(), pos, len);
    }
  }

  // Writing: bytes written since the open, and how many of them the disc was asked to
  // take (from writeOffset, where writing began). Off for what is not a plain file.
  std::uint64_t written = 0;
  std::uint64_t writebackStarted = 0;
  off_t writeOffset = 0;
  bool writeback = false;

  void StartWriteback() {
    written = writebackStarted = 0;
    struct stat st;
    writeback = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    writeOffset = writeback ? lseek(fd, 0, SEEK_CUR) : 0;
    if (writeOffset < 0) writeback = false;
  }

  void WriteOut(const char* data, std::size_t size, const std::string& name) {
    if (const int err = WriteAll(fd, std::string_view(data, size)); err != 0)
      throw RunTimeError(WriteErrorNumber(err), "writing " + name);
    written += size;
    if (writeback && written - writebackStarted >= kWritebackStretch) {
      // Only a request: the data is in the page cache already, and a file system that
      // cannot start its writing early simply writes it later.
      if (sync_file_range(fd, writeOffset + static_cast<off_t>(writebackStarted),
                          static_cast<off_t>(written - writebackStarted),
                          SYNC_FILE_RANGE_WRITE) != 0)
        writeback = false;
      writebackStarted = written;
    }
  }
};

TextFile::TextFile() : impl_(std::make_unique<Impl>()) {}

TextFile::~TextFile() {
  if (impl_->mode == Mode::kClosed) return;
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; the error was the caller's to see through Close.
  }
}

bool TextFile::IsOpen() const { return impl_->mode != Mode::kClosed; }

int TextFile::OpenRead(std::string_view dos_path) {
  if (IsOpen()) Close();
  dosName_.assign(dos_path);
  const DrivePath source = ResolveOnDrive(dos_path, PathUse::kExisting);
  if (source.error != dos_error::kNone) return source.error;
  std::unique_ptr<FileReader> reader;
  if (int error = source.backEnd->OpenRead(source.path, reader); error != dos_error::kNone)
    return error;
  impl_->EnsureBuffer();
  impl_->Reset();
  impl_->reader = std::move(reader);
  impl_->mode = Mode::kRead;
  return dos_error::kNone;
}

void TextFile::OpenReader(std::unique_ptr<FileReader> reader, std::string_view name) {
  if (IsOpen()) Close();
  dosName_.assign(name);
  impl_->EnsureBuffer();
  impl_->Reset();
  impl_->reader = std::move(reader);
  impl_->mode = Mode::kRead;
}

int TextFile::Create(std::string_view dos_path) {
  if (IsOpen()) Close();
  dosName_.assign(dos_path);
  HostPath host = ResolveForWriting(dos_path, PathUse::kCreate);
  if (host.error != dos_error::kNone) return host.error;
  int fd = -1;
  if (int error = OpenShared(host.path, OpenIntent::kCreate, fd); error != dos_error::kNone)
    return error;
  impl_->EnsureBuffer();
  impl_->Reset();
  impl_->fd = fd;
  impl_->mode = Mode::kWrite;
  impl_->StartWriteback();
  StartWriting();
  return dos_error::kNone;
}

int TextFile::OpenAppend(std::string_view dos_path) {
  if (IsOpen()) Close();
  dosName_.assign(dos_path);
  HostPath host = ResolveForWriting(dos_path, PathUse::kExisting);
  if (host.error != dos_error::kNone) return host.error;
  int fd = -1;
  if (int error = OpenShared(host.path, OpenIntent::kUpdate, fd); error != dos_error::kNone)
    return error;
  auto fail = [&](int err, bool writing) {
    close(fd);
    return DosErrorFromErrno(err, writing);
  };
  struct stat st;
  if (fstat(fd, &st) != 0) return fail(errno, false);
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // An end-of-file mark in the last 128 bytes: writing goes on from the first one.
    char tail[128];
    off_t size = st.st_size;
    off_t start = size > 128 ? size - 128 : 0;
    std::size_t want = static_cast<std::size_t>(size - start);
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = pread(fd, tail + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno, false);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (const void* mark = std::memchr(tail, kCtrlZ, got)) {
      off_t cut = start + (static_cast<const char*>(mark) - tail);
      if (ftruncate(fd, cut) != 0) return fail(errno, true);
    }
  }
  if (lseek(fd, 0, SEEK_END) < 0 && S_ISREG(st.st_mode)) return fail(errno, false);
  impl_->EnsureBuffer();
  impl_->Reset();
  impl_->fd = fd;
  impl_->mode = Mode::kWrite;
  impl_->StartWriteback();
  StartWriting();
  return dos_error::kNone;
}

int TextFile::Rewind() {
  if (impl_->mode == Mode::kClosed) return dos_error::kFileNotOpen;
  if (impl_->mode != Mode::kRead) return dos_error::kNotOpenForInput;
  if (const int error = impl_->reader->Rewind(); error != dos_error::kNone) return error;
  impl_->Reset();
  return dos_error::kNone;
}

void TextFile::LimitReading(std::uint64_t bytes) { impl_->readBudget = bytes; }

int TextFile::GetTime(std::uint32_t& dos_time) const {
  dos_time = 0;
  if (impl_->mode == Mode::kClosed) return dos_error::kFileNotOpen;
  if (impl_->mode == Mode::kRead) {
    EntryInfo info;
    if (const int error = impl_->reader->Info(info); error != dos_error::kNone) return error;
    dos_time = info.dosTime;
    return dos_error::kNone;
  }
  struct stat st;
  if (fstat(impl_->fd, &st) != 0) return DosErrorFromErrno(errno);
  dos_time = PackDosTime(st.st_mtime);
  return dos_error::kNone;
}

bool TextFile::AtEnd() {
  if (impl_->mode == Mode::kClosed)
    throw RunTimeError(dos_error::kFileNotOpen, "reading " + dosName_);
  if (impl_->mode != Mode::kRead) {
    throw RunTimeError(dos_error::kNotOpenForInput, "reading " + dosName_);
  }
  return impl_->AtEnd(dosName_);
}

std::string_view TextFile::NextLine(bool& got) {
  Impl& f = *impl_;
  // The usual case first: the line and its end lie in the buffer.
  if (f.mode == Mode::kRead && !f.skipLf && f.pos < f.len) {
    const char* bytes = f.buffer.get();
    const std::size_t start = f.pos;
    const std::size_t end = FindLineEnd(bytes, start, f.len);
    if (end + 1 < f.len && bytes[end] != kCtrlZ) {
      f.pos = end + 1;
      if (bytes[end] == '\r' && bytes[end + 1] == '\n') ++f.pos;
      got = true;
      ++f.lines;
      return std::string_view(bytes + start, std::min(end - start, kLongestLine));
    }
  }
  if (f.mode != Mode::kRead) AtEnd();  // throws the error of a file not open for reading
  std::size_t length = impl_->ReadLine(dosName_);
  got = length != kUnknown;
  if (got) ++impl_->lines;
  return std::string_view(got ? impl_->lineText : impl_->line, got ? length : 0);
}

bool TextFile::ReadLine(BoundedText& line) {
  bool got = false;
  line.Assign(NextLine(got));
  return got;
}

bool TextFile::ReadLine(std::string& line) {
  bool got = false;
  line.assign(NextLine(got));
  return got;
}

std::uint64_t TextFile::LinesRead() const { return impl_->lines; }

std::uint64_t TextFile::CtrlZLineWithTextAfter() {
  Impl& f = *impl_;
  if (f.mode != Mode::kRead) return 0;
  if (f.ctrlZChecked) return f.ctrlZLine;
  if (!f.AtEnd(dosName_) || f.pos >= f.len || f.buffer[f.pos] != kCtrlZ) return 0;
  f.ctrlZChecked = true;
  // A line cut by the Ctrl-Z was counted; a Ctrl-Z at the start of a line stands on
  // the next one.
  const std::uint64_t line = f.lines + (f.endedAtCtrlZ ? 0 : 1);
  auto padding = [](char c) {
    return c == kCtrlZ || c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\0';
  };
  std::size_t i = f.pos + 1;
  bool text = false;
  while (!text) {
    for (; i < f.len && !text; ++i) text = !padding(f.buffer[i]);
    if (text || !f.Fill(dosName_)) break;
    i = 0;
  }
  // Whatever was read, the text still ends at the Ctrl-Z.
  f.pos = f.len = 0;
  f.eof = true;
  f.ctrlZLine = text ? line : 0;
  return f.ctrlZLine;
}

void TextFile::StartWriting() {
  writeAt_ = impl_->buffer.get();
  writeEnd_ = writeAt_ + kBufferSize;
}

void TextFile::FlushBuffer() {
  char* const start = impl_->buffer.get();
  const std::size_t pending = static_cast<std::size_t>(writeAt_ - start);
  if (pending == 0) return;
  writeAt_ = start;  // a failed write is not tried again by the close that follows
  impl_->WriteOut(start, pending, dosName_);
}

void TextFile::WriteBuffered(std::string_view text) {
  if (impl_->mode != Mode::kWrite) {
    throw RunTimeError(
        impl_->mode == Mode::kClosed ? dos_error::kFileNotOpen : dos_error::kNotOpenForOutput,
        "writing " + dosName_);
  }
  if (text.empty()) return;  // an empty view may carry no pointer at all
  if (text.size() > static_cast<std::size_t>(writeEnd_ - writeAt_)) {
    FlushBuffer();
    if (text.size() >= kBufferSize) {
      impl_->WriteOut(text.data(), text.size(), dosName_);
      return;
    }
  }
  std::memcpy(writeAt_, text.data(), text.size());
  writeAt_ += text.size();
}

void TextFile::Flush() {
  if (impl_->mode == Mode::kClosed)
    throw RunTimeError(dos_error::kFileNotOpen, "writing " + dosName_);
  if (impl_->mode == Mode::kWrite) FlushBuffer();
}

void TextFile::Sync() {
  Flush();
  Impl& f = *impl_;
  if (f.mode == Mode::kWrite && fdatasync(f.fd) != 0)
    throw RunTimeError(WriteErrorNumber(errno), "writing " + dosName_);
}

int TextFile::Close() {
  Impl& f = *impl_;
  if (f.mode == Mode::kClosed) return dos_error::kFileNotOpen;
  int error = 0;
  if (f.mode == Mode::kWrite) {
    try {
      FlushBuffer();
    } catch (const RunTimeError& e) {
      error = e.Number();
    }
  }
  // Closing the descriptor also gives up its lock.
  if (f.mode == Mode::kWrite && close(f.fd) != 0 && errno != EINTR && error == 0) {
    error = WriteErrorNumber(errno);
  }
  StopWriting();
  f.reader.reset();
  f.fd = -1;
  f.mode = Mode::kClosed;
  f.Reset();
  return error;
}

}  // namespace tarno
