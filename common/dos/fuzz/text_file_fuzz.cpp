// SPDX-License-Identifier: MIT
// Fuzz target: the DOS text reader and writer. Any bytes are read as a DOS text file
// and compared with a plain model of the rules (CR LF, CR alone or LF alone end a
// line; a Ctrl-Z ends the text; a line keeps its first 255 characters); the lines are
// written back and must come out as CR LF lines; the append open cuts the file at a
// Ctrl-Z in its last 128 bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/text_file.h"
#include "common/testing/fuzz_support.h"

namespace {

using tarno::TextFile;
namespace fuzz = tarno::fuzz;

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kLongestLine = 255;

std::vector<std::string> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kCtrlZ));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    lines.emplace_back(bytes.substr(start, std::min(end - start, kLongestLine)));
    if (end == bytes.size()) break;
    start = end + 1;
    // An LF right after a CR belongs to the same line end.
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

std::vector<std::string> ReadAll(const std::string& path) {
  TextFile file;
  TARNO_FUZZ_CHECK(file.OpenRead(path) == 0);
  std::vector<std::string> lines;
  std::string line;
  while (!file.AtEnd()) {
    TARNO_FUZZ_CHECK(file.ReadLine(line));
    lines.push_back(line);
  }
  TARNO_FUZZ_CHECK(!file.ReadLine(line));
  TARNO_FUZZ_CHECK(line.empty());
  file.Close();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);
  const std::string& dir = fuzz::WorkDirectory();
  const std::string source = dir + "/IN.TXT";
  fuzz::WriteBytes(source, bytes);

  const std::vector<std::string> lines = ReadAll(source);
  TARNO_FUZZ_CHECK(lines == ModelLines(bytes));

  // Written back, the lines are CR LF lines and read again unchanged.
  const std::string copy = dir + "/OUT.TXT";
  {
    TextFile out;
    TARNO_FUZZ_CHECK(out.Create(copy) == 0);
    for (const std::string& line : lines) out.WriteLine(line);
    TARNO_FUZZ_CHECK(out.Close() == 0);
  }
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  TARNO_FUZZ_CHECK(fuzz::ReadBytes(copy) == expected);
  TARNO_FUZZ_CHECK(ReadAll(copy) == lines);

  // Appending: a Ctrl-Z among the last 128 bytes cuts the file there first.
  {
    TextFile log;
    TARNO_FUZZ_CHECK(log.OpenAppend(source) == 0);
    log.WriteLine("END");
    TARNO_FUZZ_CHECK(log.Close() == 0);
  }
  const std::size_t tail = bytes.size() > 128 ? bytes.size() - 128 : 0;
  const std::size_t mark = bytes.find(kCtrlZ, tail);
  const std::string kept(bytes.substr(0, mark));
  TARNO_FUZZ_CHECK(fuzz::ReadBytes(source) == kept + "END\r\n");
  return 0;
}
