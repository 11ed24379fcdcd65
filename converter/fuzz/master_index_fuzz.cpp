// SPDX-License-Identifier: MIT
// Fuzz target: a CD-ROM's listing read as a master index and its layout decided, and
// each line taken as a listing line of TARNODIR.CFG with switches at its end. Each
// piece of the input up to an LF is one line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/testing/fuzz_support.h"
#include "converter/listing_layout.h"
#include "converter/listing_switches.h"
#include "converter/master_index.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

void CheckSwitches(std::string_view line) {
  const SwitchedLine switched = SplitListingSwitches(line);
  // What is taken off is the end of the line; without switches the line is whole.
  TARNO_FUZZ_CHECK(line.substr(0, switched.line.size()) == switched.line);
  if (switched.line.size() == line.size())
    TARNO_FUZZ_CHECK(!switched.switches.Any() && switched.ignored.empty());
  for (const std::string& word : switched.ignored) TARNO_FUZZ_CHECK(IsSwitchWord(word));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  IndexSectionReader reader;
  LayoutTally tally;
  std::uint64_t sections = 0;
  for (std::string_view line : fuzz::SplitAtNewlines(fuzz::AsText(data, size))) {
    tally.Note(line);
    const IndexLine kind = reader.Read(line);
    if (kind == IndexLine::kSection) {
      ++sections;
      for (char c : reader.Heading()) TARNO_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
      const std::string directory = SectionDirectory("D:\\", reader.Path());
      TARNO_FUZZ_CHECK(directory.starts_with("D:\\") && directory.back() == '\\');
    }
    if (kind == IndexLine::kEntry) TARNO_FUZZ_CHECK(reader.InSection() || sections == 0);
    CheckSwitches(line);
  }
  TARNO_FUZZ_CHECK(reader.Sections() == sections);
  const ListingLayout layout = tally.Decide();
  TARNO_FUZZ_CHECK(layout != ListingLayout::kMasterIndex || tally.sizedInSection > 0);
  TARNO_FUZZ_CHECK(!LayoutName(layout).empty());
  return 0;
}
