// SPDX-License-Identifier: MIT
#include "common/system/journal_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "common/system/write_all.h"

namespace tarno {
namespace {

// A whole decimal number and nothing else.
bool ReadNumber(std::string_view text, std::uint64_t& number) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end check refuses trailing characters: "12a" reads as 12 but stops at the "a". A sign, a
  // leading space or a number beyond 64 bits fails too.
  return error == std::errc() && end == text.data() + text.size();
}

std::string_view PrefixOf(LinePriority priority) {
  switch (priority) {
    case LinePriority::kError: return "<3>";
    case LinePriority::kWarning: return "<4>";
    case LinePriority::kPlain: break;
  }
  return "";
}

}  // namespace

bool NamesDescriptor(std::string_view journal_stream, int fd) {
  const std::size_t colon = journal_stream.find(':');
  std::uint64_t device = 0, inode = 0;
  // "8:1234" splits into device 8 and inode 1234. Only the first colon divides, so "8:12:3" is
  // refused because "12:3" is no whole number.
  if (colon == std::string_view::npos || !ReadNumber(journal_stream.substr(0, colon), device) ||
      !ReadNumber(journal_stream.substr(colon + 1), inode))
    return false;
  struct stat st;
  // A closed descriptor makes fstat fail and counts as no match.
  return fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device &&
         static_cast<std::uint64_t>(st.st_ino) == inode;
}

bool IsJournalStream(int fd) {
  const char* journal_stream = std::getenv("JOURNAL_STREAM");
  // The null test must come first, since a string_view cannot be built from a null pointer.
  return journal_stream != nullptr && NamesDescriptor(journal_stream, fd);
}

// "disk full" as an error becomes "<3>disk full" and a line end for the journal. A line end inside
// `line` is kept, and what follows it gets no prefix of its own.
std::string StreamLine(std::string_view line, LinePriority priority, bool journal) {
  std::string out(journal ? PrefixOf(priority) : std::string_view());
  out.append(line);
  out.push_back('\n');
  return out;
}

void WriteStreamLine(int fd, std::string_view line, LinePriority priority) {
  // A closed journal is no reason to stop serving: what could not be written is lost.
  WriteAll(fd, StreamLine(line, priority, IsJournalStream(fd)));
}

}  // namespace tarno
