// SPDX-License-Identifier: MIT
// Fuzz target: the conversion pass over a whole source listing. The first byte picks
// the switches (title case, CD-ROM look-up, plain continuation lines) and the second
// the skip count; the rest is the listing. Every line of the output listing must be
// one of the forms the BBS reads, within its widths.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/system/clock.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/scripted_keys.h"
#include "converter/conversion_pass.h"
#include "converter/converter_program.h"
#include "converter/converter_state.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

constexpr std::size_t kSegment = 45;
constexpr std::size_t kLongestText = 255;
// Path, name, 2 blanks, size, blank, date, blank, name, blank, first segment.
constexpr std::size_t kEntryLineWidth = 12 + 2 + 8 + 1 + 8 + 1 + 12 + 1 + kSegment;

// A CD-ROM directory with a few files for the look-up, deep enough that no name of
// 12 characters climbs out of the work directory.
const std::string& CdRomPath() {
  static const std::string path = [] {
    std::string cd = fuzz::WorkDirectory() + "/CD/FILES/GAMES/DOS/";
    std::filesystem::create_directories(cd);
    fuzz::WriteBytes(cd + "DOOM.ZIP", std::string(1234, 'x'));
    fuzz::WriteBytes(cd + "empty.txt", "");
    fuzz::WriteBytes(cd + "README", "readme\r\n");
    std::filesystem::create_directories(cd + "SUBDIR");
    return cd;
  }();
  return path;
}

bool Printable(std::string_view text) {
  for (char c : text)
    if (c < 32 || c > 126) return false;
  return true;
}

void CheckOutputLine(std::string_view line, bool comment_form) {
  const std::string& path = CdRomPath();
  if (line.substr(0, path.size()) == path) {
    TARNO_FUZZ_CHECK(line.size() <= path.size() + kEntryLineWidth);
    TARNO_FUZZ_CHECK(Printable(line.substr(path.size())));
    return;
  }
  TARNO_FUZZ_CHECK(Printable(line));
  // A continuation line holds one segment; only the last remainder of a description,
  // written whole when the next entry or the end comes, may be longer.
  if (comment_form && line.substr(0, 1) == ";") {
    TARNO_FUZZ_CHECK(line.substr(0, 33) == ";" + std::string(32, ' '));
    TARNO_FUZZ_CHECK(line.size() > 33 && line.size() <= 33 + kLongestText);
  } else if (!comment_form && line.substr(0, 2) == "!>") {
    TARNO_FUZZ_CHECK(line.size() > 2 && line.size() <= 2 + kLongestText);
  } else {
    // A description ahead of the first entry: one blank, then at most one segment.
    TARNO_FUZZ_CHECK(line.substr(0, 1) == " ");
    TARNO_FUZZ_CHECK(line.size() <= 1 + kSegment);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t switches = data[0];
  const std::uint8_t skip = data[1] & 0x0F;
  const std::string_view listing = fuzz::AsText(data + 2, size - 2);
  const std::string& dir = fuzz::WorkDirectory();
  const std::string source = dir + "/SOURCE.LST";
  const std::string output = dir + "/OUTPUT.LST";
  fuzz::WriteBytes(source, listing);

  ConsoleBackend backend;
  ScriptedKeyboard keys;
  FakeClock clock;
  Console console(backend, keys, clock);
  Converter converter(console);
  ConverterState& state = converter.state;
  SetStartValues(state);
  state.options.titleCase = (switches & 1) != 0;
  state.options.lookUpOnCdRom = (switches & 2) != 0;
  state.options.commentContinuation = (switches & 4) == 0;
  state.options.filesBbsLayout = (switches & 8) != 0;
  state.options.lookUpOnCdRom = state.options.lookUpOnCdRom || state.options.filesBbsLayout;
  state.options.leaveOutMissing = (switches & 16) != 0;
  state.options.quick = true;
  state.cdRomPath = CdRomPath();
  state.skipCount = skip;

  TARNO_FUZZ_CHECK(state.sourceListing.OpenRead(source) == 0);
  TARNO_FUZZ_CHECK(state.outputListing.Create(output) == 0);
  SkipLines(converter);
  ConvertListing(converter);
  TARNO_FUZZ_CHECK(state.outputListing.Close() == 0);
  state.sourceListing.Close();
  TARNO_FUZZ_CHECK(!state.firstEntryShown);
  // One report line for the pass; every entry line is written, or left out as not found.
  const ListingCounts& counts = state.reports.total;
  TARNO_FUZZ_CHECK(state.reports.listings == 1 && state.reports.lines.size() == 1);
  TARNO_FUZZ_CHECK(counts.entries + (state.options.leaveOutMissing ? counts.notFound : 0) ==
                   counts.entryLines);

  const std::string bytes = fuzz::ReadBytes(output);
  std::string_view written = bytes;
  // Complete CR LF lines only.
  TARNO_FUZZ_CHECK(written.empty() ||
                   (written.size() >= 2 && written.substr(written.size() - 2) == "\r\n"));
  while (!written.empty()) {
    const std::size_t end = written.find("\r\n");
    const std::string_view line = written.substr(0, end);
    TARNO_FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    CheckOutputLine(line, state.options.commentContinuation);
    written.remove_prefix(end + 2);
  }
  return 0;
}
