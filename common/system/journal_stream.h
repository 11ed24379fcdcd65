// SPDX-License-Identifier: MIT
#pragma once
// Lines for standard output and standard error that carry their syslog priority when
// that descriptor is systemd's journal, and stay byte for byte as they are anywhere
// else (a terminal, a file, a pipe, a journal that is another descriptor's).
//
// systemd tells a service which stream is the journal by JOURNAL_STREAM, the device
// and inode number ("dev:ino", decimal) of the stream it connected; a descriptor is the
// journal when fstat gives it that identity (a redirection in a shell script makes it
// something else). There a line may begin with "<3>" (error) or "<4>" (warning), which
// the journal takes as the line's priority and strips.

#include <string>
#include <string_view>

namespace tarno {

enum class LinePriority {
  kPlain,    // the journal's default for the stream (information)
  kError,    // "<3>"
  kWarning,  // "<4>"
};

// True when journal_stream, a JOURNAL_STREAM value, names the device and inode of
// the open descriptor fd.
bool NamesDescriptor(std::string_view journal_stream, int fd);
// True when fd is the journal, by the environment's JOURNAL_STREAM.
bool IsJournalStream(int fd);
// The bytes of one line as they go out: the priority's prefix when journal is true,
// the line, a line end.
std::string StreamLine(std::string_view line, LinePriority priority, bool journal);
// Writes line (and a line end) to fd in one write(2), prefixed where fd is the
// journal. A write that fails is dropped: a lost journal is no reason to stop.
void WriteStreamLine(int fd, std::string_view line, LinePriority priority);

}  // namespace tarno
