// SPDX-License-Identifier: MIT
// Fuzz target: the description read from inside an archive. The input is the archive's
// bytes, read through the host drive's back-end as an archive (GAME.ZIP) and as a
// self-extractor (GAME.EXE). Properties: no crash or hang; the member text stays within
// its limit and comes only with a description; the program name changes only whether
// content that no reader takes counts as unreadable; the description lines are clean
// listing text within their limits; nothing is written beside the archive. Seeds:
// make_archive_seeds.sh.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "common/dos/archive_description.h"
#include "common/dos/host_back_end.h"
#include "common/testing/fuzz_support.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

ArchiveDescription ReadAs(HostBackEnd& host, const std::string& path, ArchiveKind kind) {
  std::unique_ptr<FileReader> file;
  TARNO_FUZZ_CHECK(host.OpenRead(path, file) == 0);
  return ReadArchiveDescription(*file, kind);
}

std::size_t EntriesIn(const std::string& directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string directory = fuzz::WorkDirectory() + "/archive";
  std::filesystem::create_directories(directory);
  const std::string path = directory + "/GAME.ZIP";
  fuzz::WriteBytes(path, fuzz::AsText(data, size));

  HostBackEnd host(false);
  const ArchiveDescription archive = ReadAs(host, path, ArchiveKind::kArchive);
  const ArchiveDescription program = ReadAs(host, path, ArchiveKind::kSelfExtractor);
  TARNO_FUZZ_CHECK(EntriesIn(directory) == 1);

  TARNO_FUZZ_CHECK(archive.reading != ArchiveReading::kNoArchive);
  TARNO_FUZZ_CHECK(archive.text.size() <= kDescriptionBytes);
  TARNO_FUZZ_CHECK(archive.reading == ArchiveReading::kDescription || archive.text.empty());
  if (program.reading == ArchiveReading::kNoArchive) {
    TARNO_FUZZ_CHECK(archive.reading == ArchiveReading::kNotRead);
  } else {
    TARNO_FUZZ_CHECK(program.reading == archive.reading && program.text == archive.text);
  }

  const auto lines = DescriptionLines(
      archive.reading == ArchiveReading::kDescription ? archive.text : fuzz::AsText(data, size));
  TARNO_FUZZ_CHECK(lines.size() <= kDescriptionLines);
  for (const std::string& line : lines) {
    TARNO_FUZZ_CHECK(!line.empty() && line.size() <= 255);
    TARNO_FUZZ_CHECK(line.front() != ' ' && line.back() != ' ');
    TARNO_FUZZ_CHECK(line.find("  ") == std::string::npos);
    for (const char c : line) TARNO_FUZZ_CHECK(c >= 32 && c <= 126 && c != '|');
  }
  return 0;
}
