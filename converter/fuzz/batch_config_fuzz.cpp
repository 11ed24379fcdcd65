// SPDX-License-Identifier: MIT
// Fuzz target: the batch configuration TARNODIR.CFG. Every line goes through the
// keyword and listing-line parsers as the batch run prepares them; then the whole
// input runs as a batch in a private directory that holds a header template and two
// small source listings. For that run, "/", "\" and ":" become "_", so that every
// name the configuration gives stays inside that directory. The first byte picks the
// switches (title case, CD-ROM look-up, plain continuation lines, remarks copied).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console/console.h"
#include "common/console/keyboard.h"
#include "common/system/clock.h"
#include "common/system/run_time_error.h"
#include "common/testing/fake_clock.h"
#include "common/testing/fuzz_support.h"
#include "common/testing/scripted_keys.h"
#include "common/text/code_page_437.h"
#include "converter/batch_run.h"
#include "converter/converter_program.h"
#include "converter/converter_state.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

const std::vector<std::string> kFixtures = {"TARNOHDR.DAT", "A", "B.LST", "CD"};

void WriteFixtures() {
  const std::string& dir = fuzz::WorkDirectory();
  fuzz::WriteBytes(dir + "/TARNOHDR.DAT", "; Area header\r\n;\r\n; CD-ROM\r\n");
  fuzz::WriteBytes(dir + "/A",
                   "FILES ON THIS DISC\r\n"
                   "DOOM.ZIP 1,234 01-15-95 The shareware episode of a game that needs no "
                   "introduction at all, with a long description\r\n"
                   "  and a continuation line\r\n");
  fuzz::WriteBytes(dir + "/B.LST",
                   "README A few words\r\n\x1A"
                   "after the end\r\n");
  std::filesystem::create_directories(dir + "/CD");
  fuzz::WriteBytes(dir + "/CD/DOOM.ZIP", "zip");
}

// The line functions on one configuration line, as the batch run calls them.
void CheckLineParsers(std::string_view raw) {
  raw = raw.substr(0, 255);  // as the text file hands lines over
  ConverterState state;
  state.areaNumber = 1;
  const std::string keyword_line = TrimValue(UpperCased(raw));
  ParseKeywordLine(state, keyword_line);
  TARNO_FUZZ_CHECK(state.skipCount >= 0);

  const QuotedLine quoted = SplitQuotedTitle(TrimValue(raw));
  TARNO_FUZZ_CHECK(quoted.line.find('"') == std::string::npos);
  TARNO_FUZZ_CHECK(quoted.hasQuote || quoted.title.empty());
  const std::string line = UpperCased(quoted.line);
  if (TrimValue(line).empty()) return;
  ParseListingLine(state, line);
  TARNO_FUZZ_CHECK(!state.sourceListingName.Empty());
  TARNO_FUZZ_CHECK(state.sourceListingName.View().find(' ') == std::string_view::npos);
  TARNO_FUZZ_CHECK(state.cdRomPath.Empty() || state.cdRomPath.View().back() == '\\');
  const std::string name =
      state.maskHead.Str() + std::to_string(state.areaNumber) + state.maskTail.Str();
  TARNO_FUZZ_CHECK(state.outputListingName == std::string_view(name).substr(0, 255));
}

std::string Confined(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t switches = data[0];
  const std::string_view text = fuzz::AsText(data + 1, size - 1);
  for (std::string_view line : fuzz::SplitAtNewlines(text)) CheckLineParsers(line);

  static const bool in_work_directory = [] {
    TARNO_FUZZ_CHECK(chdir(fuzz::WorkDirectory().c_str()) == 0);
    return true;
  }();
  (void)in_work_directory;
  fuzz::RemoveAllBut({});
  WriteFixtures();
  fuzz::WriteBytes(fuzz::WorkDirectory() + "/TARNODIR.CFG", Confined(text));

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
  state.options.copyAreaComments = (switches & 8) != 0;
  state.options.quick = true;
  try {
    RunBatch(converter);
    TARNO_FUZZ_CHECK(state.quitRequested);
  } catch (const ProgramHalt& halt) {
    // A listing that cannot be opened or created halts the run with its DOS number.
    TARNO_FUZZ_CHECK(halt.exitCode > 0);
    CloseConverterFiles(state);
  }
  // What the area list holds is whole CR LF lines.
  const std::string areas = fuzz::ReadBytes(fuzz::WorkDirectory() + "/TARNODIR.FAR");
  TARNO_FUZZ_CHECK(areas.empty() ||
                   (areas.size() >= 2 && areas.compare(areas.size() - 2, 2, "\r\n") == 0));
  return 0;
}
