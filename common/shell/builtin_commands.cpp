// SPDX-License-Identifier: MIT
#include "common/shell/builtin_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/dos/dos_attributes.h"
#include "common/dos/dos_path.h"
#include "common/dos/dos_time.h"
#include "common/dos/file_services.h"
#include "common/system/dos_error.h"
#include "common/system/write_all.h"
#include "common/text/bounded_text.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

void WriteLine(int fd, std::string_view text) {
  std::string line(text);
  line.append("\r\n");
  WriteAll(fd, line);  // output that cannot be written is lost, as on DOS
}

// "/B", "/V", "/Y", "/W", "/P": switches of COMMAND.COM's COPY and DIR that change
// nothing here. Anything longer starting with "/" is a host path.
bool IsSwitch(const std::string& argument) {
  // The size test keeps "/tmp" as a path, and "/4" stays too, since only ASCII letters count.
  return argument.size() == 2 && argument[0] == '/' &&
         ((argument[1] >= 'A' && argument[1] <= 'Z') || (argument[1] >= 'a' && argument[1] <= 'z'));
}

std::vector<std::string> WithoutSwitches(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (const std::string& argument : arguments) {
    if (!IsSwitch(argument)) kept.push_back(argument);
  }
  return kept;
}

std::string ErrorMessage(int error, std::string_view path) {
  switch (error) {
    case dos_error::kFileNotFound: return "File not found - " + std::string(path);
    case dos_error::kPathNotFound: return "Path not found - " + std::string(path);
    case dos_error::kAccessDenied: return "Access denied - " + std::string(path);
    case dos_error::kDriveNotReady: return "Drive not ready - " + std::string(path);
    // Other errors show their number with the phrase from Describe, as in "Error 4 (too many open
    // files) - A.TXT".
    default: {
      std::string text = "Error " + std::to_string(error);
      if (const char* described = dos_error::Describe(error); described && *described) {
        text += " (" + std::string(described) + ")";
      }
      return text + " - " + std::string(path);
    }
  }
}

// "1,234,567" as DOS 6 printed sizes.
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  // A comma goes before a digit when the count of digits left, this one included, is a multiple of
  // 3: for 1234567 at i = 1 (6 left) and i = 4 (3 left). The i > 0 test keeps 123456 from starting
  // with a comma.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// An empty path counts as ended, so "*.*" can follow it directly; "C:" counts too, and BuiltInDir
// adds its separator itself.
bool EndsInDriveOrSeparator(std::string_view path) {
  if (path.empty()) return true;
  const char last = path.back();
  return IsDosSeparator(last) || (path.size() == 2 && last == ':');
}

}  // namespace

// Returns the DOS error number that CopyFile gave, 0 for success; a wrong number of paths returns
// kFileNotFound and copies nothing.
int BuiltInCopy(const std::vector<std::string>& arguments, int out_fd) {
  const std::vector<std::string> paths = WithoutSwitches(arguments);
  if (paths.empty()) {
    WriteLine(out_fd, "Required parameter missing");
    return dos_error::kFileNotFound;
  }
  if (paths.size() > 2) {
    // Several files or a blank in a name: nothing is copied, as COMMAND.COM refused it.
    WriteLine(out_fd, "Too many parameters - " + paths[2]);
    return dos_error::kFileNotFound;
  }
  const std::string destination = paths.size() == 2 ? paths[1] : std::string();
  const int error = CopyFile(paths[0], destination);
  if (error != 0) {
    WriteLine(out_fd, ErrorMessage(error, paths[0]));
    WriteLine(out_fd, "        0 file(s) copied");
    return error;
  }
  WriteLine(out_fd, "        1 file(s) copied");
  return 0;
}

std::string DirectoryLine(const DirectoryEntry& entry) {
  std::string name = entry.name;
  std::string base = name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  // The last dot splits the name, so "A.TAR.GZ" gives the base "A.TAR". A dot in first place does
  // not split: ".profile" stays whole in base.
  if (dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  std::string line;
  // Names that fit 8.3 are shown as two columns with the dot dropped. "..", ".profile" and
  // "A.TAR.GZ" keep a dot in base and so take the other branch, short as they are.
  if (base.size() <= 8 && extension.size() <= 3 && base.find('.') == std::string::npos) {
    line = FixedField(base, 8) + " " + FixedField(extension, 3);
  } else {
    line = FixedField(name, 12);  // a long host name is shown whole
    if (name.size() >= 12) line = name;
  }
  if ((entry.attributes & dos_attribute::kDirectory) != 0) {
    // Fourteen characters, the width of the size field, so that the dates line up.
    line += "    <DIR>     ";
  } else {
    line += RightAligned(Grouped(entry.size), 14);
  }
  const DosDateTime stamp = UnpackDosTime(entry.dosTime);
  // Hours 0 and 12 both show as 12: 00:05 gives "12:05a" and 15:05 gives " 3:05p".
  const int hour12 = stamp.hour % 12 == 0 ? 12 : stamp.hour % 12;
  char when[32];
  std::snprintf(when, sizeof when, " %02d-%02d-%02d  %2d:%02d%c", stamp.month, stamp.day,
                stamp.year % 100, hour12, stamp.minute, stamp.hour < 12 ? 'a' : 'p');
  line += when;
  return line;
}

int BuiltInDir(const std::vector<std::string>& arguments, int out_fd) {
  const std::vector<std::string> paths = WithoutSwitches(arguments);
  // Further paths are ignored; without one the pattern becomes "*.*" and the heading shows ".".
  std::string path = paths.empty() ? std::string() : paths[0];
  std::string pattern;
  std::string shown = path;
  if (path.find_first_of("*?") != std::string::npos) {
    pattern = path;
  } else {
    // Reading the attributes is what makes a sleeping drive answer.
    std::uint8_t attributes = 0;
    // A failed attribute call is not reported here: the path itself becomes the pattern, and the
    // outcome is left to FindFirst.
    const bool directory = path.empty() || (GetFileAttributes(path, attributes) == 0 &&
                                            (attributes & dos_attribute::kDirectory) != 0);
    if (directory) {
      // An empty path gives "*.*", "C:\DOS" gives "C:\DOS\*.*" and "C:\" gives "C:\*.*". A bare
      // "C:" passes the first test without a separator and gets its backslash from the second, so
      // the root is listed.
      pattern = path;
      if (!EndsInDriveOrSeparator(path)) pattern.push_back('\\');
      if (path.size() == 2 && path[1] == ':') pattern.push_back('\\');
      pattern += "*.*";
      if (shown.empty()) shown = ".";
    } else {
      pattern = path;
    }
  }

  WriteLine(out_fd, "");
  WriteLine(out_fd, " Directory of " + shown);
  WriteLine(out_fd, "");
  DirectorySearch search;
  int error = search.FindFirst(
      pattern, dos_attribute::kDirectory | dos_attribute::kArchive | dos_attribute::kReadOnly);
  if (error != 0) {
    WriteLine(out_fd,
              error == dos_error::kFileNotFound ? "File not found" : ErrorMessage(error, path));
    return error;
  }
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  // FindFirst already stands on the first match, so Current is read before FindNext is called.
  do {
    const DirectoryEntry& entry = search.Current();
    WriteLine(out_fd, DirectoryLine(entry));
    if ((entry.attributes & dos_attribute::kDirectory) == 0) {
      ++files;
      bytes += entry.size;
    }
  } while (search.FindNext() == 0);
  WriteLine(out_fd, RightAligned(std::to_string(files), 9) + " file(s) " +
                        RightAligned(Grouped(bytes), 14) + " bytes");
  return 0;
}

}  // namespace tarno
