// SPDX-License-Identifier: MIT
// Fuzz target: cleaning, classifying and cutting the lines of a CD-ROM listing. Each
// piece of the input up to an LF is one source line (CR and every other byte kept).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/testing/fuzz_support.h"
#include "common/text/blanks.h"
#include "converter/converter_state.h"
#include "converter/source_line.h"

namespace {

using namespace tarno;
namespace fuzz = tarno::fuzz;

bool IsCleanCharacter(char c) { return c >= 32 && c <= 126 && c != '|'; }

bool HasLowerCase(std::string_view text) {
  for (char c : text)
    if (c >= 'a' && c <= 'z') return true;
  return false;
}

void CheckCleaned(std::string_view line, const std::string& cleaned) {
  for (char c : cleaned) TARNO_FUZZ_CHECK(IsCleanCharacter(c));
  TARNO_FUZZ_CHECK(cleaned.find("  ") == std::string::npos);
  TARNO_FUZZ_CHECK(cleaned.empty() || cleaned.back() != ' ');
  TARNO_FUZZ_CHECK(cleaned.size() <= line.size());
  TARNO_FUZZ_CHECK(CleanSourceLine(cleaned) == cleaned);
  std::string buffer = "left over from an earlier line";
  CleanSourceLine(line, buffer);
  TARNO_FUZZ_CHECK(buffer == cleaned);
  // Into the pass's storage: the first 255 characters, as a DOS text line holds them.
  CleanedLine storage;
  TARNO_FUZZ_CHECK(CleanListingLine(line, storage) ==
                   CleanSourceLine(line.substr(0, kLongestListingLine)));
}

void CheckEntry(const std::string& cleaned) {
  ListingEntry entry;
  const std::string rest = CutEntryName(cleaned, entry);
  TARNO_FUZZ_CHECK(entry.name.Length() == kNameWidth);
  TARNO_FUZZ_CHECK(entry.rawName.Length() <= kNameWidth);
  TARNO_FUZZ_CHECK(!HasLowerCase(entry.rawName.View()));
  TARNO_FUZZ_CHECK(entry.name.View() == PadName(entry.rawName.View()));
  ListingEntry viewed;
  TARNO_FUZZ_CHECK(CutEntryNameView(cleaned, viewed) == rest);
  TARNO_FUZZ_CHECK(viewed.name == entry.name.View() && viewed.rawName == entry.rawName.View());

  std::string after_name(TrimLeadingBlanks(rest));
  for (const bool title_case : {false, true}) {
    std::string text = after_name;
    if (title_case) {
      text = TitleCase(after_name);
      TARNO_FUZZ_CHECK(text.size() == after_name.size());
      std::string in_place = after_name;
      TitleCaseInPlace(in_place);
      TARNO_FUZZ_CHECK(in_place == text);
    }
    ListingEntry cut;
    CutSizeAndDate(text, cut);
    TARNO_FUZZ_CHECK(cut.size.Length() == kSizeWidth);
    TARNO_FUZZ_CHECK(cut.date.Length() <= kDateWidth);
    // A cleaned entry line ends in a character other than a space.
    TARNO_FUZZ_CHECK(!cut.description.Empty());
    TARNO_FUZZ_CHECK(cut.sizeColumn.View() == " " + cut.size.Str());
    TARNO_FUZZ_CHECK(cut.dateColumn.View() == " " + cut.date.Str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::string_view line : fuzz::SplitAtNewlines(fuzz::AsText(data, size))) {
    const std::string cleaned = CleanSourceLine(line);
    CheckCleaned(line, cleaned);

    std::string text;
    std::string_view text_view;
    const LineClass kind = ClassifyLine(cleaned, &text);
    TARNO_FUZZ_CHECK(ClassifyLine(cleaned, text_view) == kind);
    if (kind == LineClass::kContinuation) {
      TARNO_FUZZ_CHECK(text_view == text && !text.empty());
      TARNO_FUZZ_CHECK(" " + text == cleaned);
    }
    if (kind == LineClass::kEntry) CheckEntry(cleaned);

    // The field helpers take any text.
    TARNO_FUZZ_CHECK(AlignSize(line).size() == kSizeWidth);
    TARNO_FUZZ_CHECK(PadName(line).size() == kNameWidth);
    TARNO_FUZZ_CHECK(TitleCase(line).size() == line.size());
  }
  return 0;
}
