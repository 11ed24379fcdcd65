// SPDX-License-Identifier: MIT
#include "converter/listing_switches.h"

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// The words of `text`, blank-separated.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

// Sets the switch of one word; false for a letter a listing line does not take.
bool Apply(char letter, ListingSwitches& switches) {
  switch (UpperAscii(letter)) {
    case 'T': switches.titleCase = true; return true;
    case 'L': switches.lookUpOnCdRom = true; return true;
    case 'P': switches.plainContinuation = true; return true;
    case 'F': switches.filesBbsLayout = true; return true;
    case 'X': switches.leaveOutMissing = true; return true;
    case 'I': switches.masterIndex = true; return true;
    case 'Z': switches.archiveDescriptions = true; return true;
    default: return false;
  }
}

void ApplyAll(const std::vector<std::string_view>& words, std::size_t first, SwitchedLine& out) {
  for (std::size_t i = first; i < words.size(); ++i) {
    if (!Apply(words[i][1], out.switches)) out.ignored.push_back(UpperCased(words[i]));
  }
}

}  // namespace

bool IsSwitchWord(std::string_view word) {
  return word.size() == 2 && (word[0] == '/' || word[0] == '-') && word[1] != ' ';
}

SwitchedLine SplitListingSwitches(std::string_view line) {
  SwitchedLine out;
  out.line = line;
  const std::size_t first_quote = line.find('"');
  if (first_quote != std::string_view::npos) {
    // A title: the words count only after a closing quote, and every word there must
    // be one of them.
    const std::size_t last_quote = line.rfind('"');
    if (last_quote == first_quote) return out;
    const std::vector<std::string_view> words = Words(line.substr(last_quote + 1));
    if (words.empty()) return out;
    for (std::string_view word : words) {
      if (!IsSwitchWord(word)) return out;
    }
    if (line[last_quote + 1] != ' ') return out;  // blank-separated from the title
    ApplyAll(words, 0, out);
    out.line = line.substr(0, last_quote + 1);
    return out;
  }
  // Without a title: the trailing run of switch words after the source and the path.
  const std::vector<std::string_view> words = Words(line);
  std::size_t first = words.size();
  while (first > 2 && IsSwitchWord(words[first - 1])) --first;
  if (first == words.size()) return out;
  ApplyAll(words, first, out);
  const std::size_t end =
      static_cast<std::size_t>(words[first - 1].data() - line.data()) + words[first - 1].size();
  out.line = line.substr(0, end);
  return out;
}

std::string IgnoredSwitchesWarning(std::string_view file, std::uint64_t line_number,
                                   const std::vector<std::string>& ignored) {
  std::string words;
  for (const std::string& word : ignored) {
    if (!words.empty()) words += " ";
    words += word;
  }
  return std::string(file) + " line " + std::to_string(line_number) + ": " + words +
         (ignored.size() == 1 ? " is" : " are") +
         " not taken on a listing line (only /T /L /P /F /X /I /Z), ignored";
}

}  // namespace tarno
