// SPDX-License-Identifier: MIT
#include "common/shell/command_line.h"

#include "common/text/blanks.h"
#include "common/text/code_page_437.h"

namespace tarno {
namespace {

// COMMAND.COM split its command lines at spaces and tabs.
constexpr std::string_view kBlanks = " \t";

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

}  // namespace

std::string_view CommandAfterSwitch(std::string_view tail) {
  std::string_view rest = TrimLeadingBlanks(tail, kBlanks);
  // "/C" counts only when a blank or the end of the tail follows: "/c DIR" leaves "DIR", while
  // "/CDIR" stays whole and becomes the command word.
  if (rest.size() >= 2 && rest[0] == '/' && UpperAscii(rest[1]) == 'C' &&
      (rest.size() == 2 || IsBlank(rest[2]))) {
    rest.remove_prefix(2);
  }
  return TrimLeadingBlanks(rest, kBlanks);
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // Blanks at the end of the text leave i equal to start, so they add no empty word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

CommandLine ParseCommandTail(std::string_view tail) {
  CommandLine line;
  std::string_view body = CommandAfterSwitch(tail);
  // The last ">" decides: "DIR > A > B" redirects to B, and ">" and "A" stay behind as arguments.
  const std::size_t arrow = body.rfind('>');
  if (arrow != std::string_view::npos) {
    const std::string_view target = TrimBlanks(body.substr(arrow + 1), kBlanks);
    bool one_word = !target.empty();
    for (char c : target) one_word = one_word && !IsBlank(c);
    // With no target or several words after the arrow, body is left uncut, so "DIR > A B" gives
    // DIR the arguments ">", "A" and "B".
    if (one_word) {
      line.redirectTarget = std::string(target);
      body = body.substr(0, arrow);
      // For ">>" the search found the second arrow, so "DIR >>LOG" is cut to "DIR >"; the arrow
      // left at the end must go too, or it would become an argument.
      if (!body.empty() && body.back() == '>') {
        line.appendOutput = true;
        body.remove_suffix(1);
      }
    }
  }
  std::vector<std::string> words = SplitAtBlanks(body);
  if (!words.empty()) {
    line.word = std::move(words.front());
    line.arguments.assign(std::make_move_iterator(words.begin() + 1),
                          std::make_move_iterator(words.end()));
  }
  return line;
}

bool IsNullDevice(std::string_view target) {
  return EqualsIgnoringAsciiCase(target, "NUL") || EqualsIgnoringAsciiCase(target, "NUL:");
}

}  // namespace tarno
